/*
 * Builds one-bus mono and stereo layouts and counts a layout's channels, with the input and output
 * totals sharing one saturating sum.
 */
#include <quelm-core/bus_layout.hpp>

#include <limits>

namespace quelm_core {

namespace {

// Adds in 64 bits and caps at 4294967295, so an oversized layout reports the maximum rather than
// wrapping to a small count. No buses give 0.
std::uint32_t sum_channels(const std::vector<Bus>& buses) noexcept {
    std::uint64_t total = 0;
    for (const Bus& bus : buses) total += bus.channels.channel_count();
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(total < max ? total : max);
}

}  // namespace

BusLayout BusLayout::mono() {
    return {{Bus{ChannelConfig::mono(), k_main_bus_name, 0}},
            {Bus{ChannelConfig::mono(), k_main_bus_name, 0}}};
}

BusLayout BusLayout::stereo() {
    return {{Bus{ChannelConfig::stereo(), k_main_bus_name, 0}},
            {Bus{ChannelConfig::stereo(), k_main_bus_name, 0}}};
}

std::uint32_t BusLayout::input_channel_count() const noexcept {
    return sum_channels(inputs);
}

std::uint32_t BusLayout::output_channel_count() const noexcept {
    return sum_channels(outputs);
}

// Counts the first input bus alone; the empty check is needed because front() on an empty vector
// is undefined.
std::uint32_t BusLayout::main_input_channel_count() const noexcept {
    return inputs.empty() ? 0 : inputs.front().channels.channel_count();
}

}  // namespace quelm_core
