#include <quelm-core/block_driver.hpp>

#include <algorithm>
#include <limits>

namespace quelm_core {

namespace {

// An id without a descriptor never splits the block; its change is still applied at the start of a
// sub-block.
bool param_splits(std::span<const quelm_params::ParamInfo> infos, std::uint32_t id) noexcept {
    // Linear, list order: the first descriptor with the id decides.
    for (const quelm_params::ParamInfo& info : infos) {
        if (info.id == id) return info.splits_block_at_changes();
    }
    return false;
}

bool is_split_event(const Event& event, std::span<const quelm_params::ParamInfo> infos) noexcept {
    const EventKind kind = event.kind();
    if (is_transport(kind)) return true;
    if (kind == EventKind::ParamValue)
        return param_splits(infos, event.body.param_value().param_id);
    if (kind == EventKind::ParamScope) {
        const ParamScopeData data = event.body.param_scope();
        return data.scope == k_scope_whole_param && param_splits(infos, data.param_id);
    }
    return false;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::int64_t saturating_add(std::int64_t a, std::uint64_t b) noexcept {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Checked before the cast, which would turn a larger value negative. After it delta is not
    // negative, so max - delta cannot overflow.
    if (b > static_cast<std::uint64_t>(max)) return max;
    const auto delta = static_cast<std::int64_t>(b);
    return a > max - delta ? max : a + delta;
}

// The transport as it stands `frames` frames after the frame it is valid at.
TransportInfo advanced(TransportInfo transport, std::uint64_t frames, double sample_rate) noexcept {
    // For example, 24000 frames at 48000 Hz are 0.5 s, and at a tempo of 120 that is 0.5 * 120 /
    // 60 = 1 beat.
    const double seconds = static_cast<double>(frames) / sample_rate;
    transport.position_samples = saturating_add(transport.position_samples, frames);
    transport.position_seconds += seconds;
    transport.position_beats += seconds * transport.tempo / 60.0;
    return transport;
}

}  // namespace

std::int32_t call_plugin_process(Processor& processor, quelm_params::Params& params,
                                 const AudioBuffer& buffer, ProcessInputs& inputs) {
    const std::uint64_t n = buffer.frames();
    if (n == 0) return 0;

    const std::span<const Event> events = inputs.events.events();
    const std::uint64_t m = std::max<std::uint64_t>(inputs.min_sub_block, 1);
    std::uint64_t s = 0;     // start of the current sub-block
    std::size_t cursor = 0;  // first input event not yet applied
    std::uint64_t q = 0;     // frame at which inputs.transport is valid
    std::int32_t status = 0;

    for (;;) {
        // End of the sub-block: the first split event at or after the
        // earliest allowed cut, else the end of the block.
        const std::uint64_t earliest = std::min(saturating_add(s, m), n);
        std::uint64_t e = n;
        for (std::size_t i = cursor; i < events.size(); ++i) {
            if (events[i].offset < earliest) continue;
            if (is_split_event(events[i], inputs.param_infos)) {
                e = std::min<std::uint64_t>(events[i].offset, n);
                break;
            }
        }
        const bool last = e == n;

        // Apply what takes effect before the cut. The last sub-block also
        // takes events at or past the block's end, so none is lost.
        bool transport_applied = false;
        while (cursor < events.size() && (last || events[cursor].offset < e)) {
            const Event& event = events[cursor];
            if (event.kind() == EventKind::ParamValue) {
                const ParamValueData data = event.body.param_value();
                params.set_plain(data.param_id, data.value);
            } else if (is_transport(event.kind())) {
                inputs.transport = event.body.transport();
                transport_applied = true;
            }
            ++cursor;
        }
        if (transport_applied) q = s;

        const std::uint64_t len = e - s;
        EventList::copy_range(inputs.events, inputs.block_events, s,
                              last ? std::numeric_limits<std::uint64_t>::max() : e);
        if (last) {
            // Late events land on the sub-block's last frame.
            const auto last_frame = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(len - 1, std::numeric_limits<std::uint32_t>::max()));
            for (Event& event : inputs.block_events.events_mut()) {
                event.offset = std::min(event.offset, last_frame);
            }
        }

        TransportInfo transport = inputs.transport;
        if (inputs.sample_rate > 0.0 && s != q && transport.playing != 0) {
            transport = advanced(transport, s - q, inputs.sample_rate);
        }

        const ProcessContext context{
            .transport = transport,
            .output_events = &inputs.output_events,
            .sample_rate = inputs.sample_rate,
            .block_len = len,
            .param_value = inputs.param_value,
            .meter_sink = inputs.meter_sink,
            .tasks = nullptr,
            .flag = inputs.flag,
        };
        const std::size_t outputs_before = inputs.output_events.size();
        status = processor.process(
            buffer.sub_view(static_cast<std::size_t>(s), static_cast<std::size_t>(e)),
            inputs.block_events, context);

        if (s != 0) {
            // Re-time what this sub-block wrote to the device block.
            const std::span<Event> written = inputs.output_events.events_mut();
            for (std::size_t i = std::min(outputs_before, written.size()); i < written.size();
                 ++i) {
                const std::uint64_t offset = std::uint64_t{written[i].offset} + s;
                written[i].offset = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(offset, std::numeric_limits<std::uint32_t>::max()));
            }
        }

        if (last) return status;
        s = e;
    }
}

}  // namespace quelm_core
