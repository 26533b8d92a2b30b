#pragma once
// Bus layouts: the channel configurations a plugin offers, bus by bus.

#include <cstdint>
#include <string_view>
#include <vector>

namespace quelm_core {

// The channel configuration of one bus.
struct ChannelConfig {
    enum class Tag : std::uint32_t { Mono = 0, Stereo = 1, Custom = 2 };

    Tag tag = Tag::Stereo;
    std::uint32_t custom_count = 0;  // only for Custom

    static constexpr ChannelConfig mono() noexcept { return {Tag::Mono, 0}; }
    static constexpr ChannelConfig stereo() noexcept { return {Tag::Stereo, 0}; }
    static constexpr ChannelConfig custom(std::uint32_t count) noexcept {
        return {Tag::Custom, count};
    }

    // 1 for Mono, 2 for Stereo, the count for Custom.
    constexpr std::uint32_t channel_count() const noexcept {
        switch (tag) {
            case Tag::Mono:
                return 1;
            case Tag::Stereo:
                return 2;
            case Tag::Custom:
                return custom_count;
        }
        return 0;
    }

    friend constexpr bool operator==(const ChannelConfig&, const ChannelConfig&) = default;
};

// One audio bus of a layout. `name` is static text ("Main", "Sidechain").
struct Bus {
    ChannelConfig channels;
    std::string_view name;
    std::uint8_t aux = 0;  // 1 for an auxiliary input such as a sidechain

    friend constexpr bool operator==(const Bus&, const Bus&) = default;
};

inline constexpr std::string_view k_main_bus_name = "Main";
inline constexpr std::string_view k_sidechain_bus_name = "Sidechain";

// The buses a plugin accepts, in bus order: the first input and the first
// output are the main buses.
struct BusLayout {
    std::vector<Bus> inputs;
    std::vector<Bus> outputs;

    // A mono "Main" bus in and out.
    static BusLayout mono();
    // A stereo "Main" bus in and out.
    static BusLayout stereo();

    // Sum of the channel counts of all input (output) buses, saturating.
    std::uint32_t input_channel_count() const noexcept;
    std::uint32_t output_channel_count() const noexcept;
    // Channel count of the first input bus, 0 when there is none.
    std::uint32_t main_input_channel_count() const noexcept;

    friend bool operator==(const BusLayout&, const BusLayout&) = default;
};

}  // namespace quelm_core
