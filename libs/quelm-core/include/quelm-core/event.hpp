#pragma once
// Event: one timed event of a block (notes, parameter values, transport, byte messages).

#include <cstdint>
#include <type_traits>

#include <quelm-core/transport_info.hpp>

namespace quelm_core {

// One byte on the wire. Values 8..20 are further framework kinds that this
// program never produces, reads or acts on; 0, 1 and 23 all mean Transport.
enum class EventKind : std::uint8_t {
    Transport = 0,
    TransportAlt = 1,
    NoteOn = 2,
    NoteOff = 3,  // a note-on with velocity 0 is delivered as this kind
    PolyPressure = 4,
    ChannelPressure = 5,
    ControlChange = 6,
    PitchBend = 7,
    ParamValue = 21,
    ParamScope = 22,  // parameter-related; only the block driver looks at it
    TransportSnapshot = 23,
    ByteMessage = 24,
};

// True for the three kind values that carry a TransportInfo.
constexpr bool is_transport(EventKind kind) noexcept {
    return kind == EventKind::Transport || kind == EventKind::TransportAlt ||
           kind == EventKind::TransportSnapshot;
}

struct NoteData {
    std::uint8_t channel = 0;   // 0..15
    std::uint8_t note = 0;      // 0..127
    std::uint8_t velocity = 0;  // 1..127 for NoteOn
};
struct PolyPressureData {
    std::uint8_t channel = 0;
    std::uint8_t note = 0;
    std::uint8_t pressure = 0;
};
struct ChannelPressureData {
    std::uint8_t channel = 0;
    std::uint8_t pressure = 0;
};
struct ControlChangeData {
    std::uint8_t channel = 0;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;
};
struct PitchBendData {
    std::uint8_t channel = 0;
    std::uint16_t bend = 8192;  // 14-bit, 8192 = centre
};
struct ParamValueData {
    std::uint32_t param_id = 0;
    double value = 0.0;  // plain value
};
// Kind 22: scope 0xFFFFFFFF addresses the whole parameter.
struct ParamScopeData {
    std::uint32_t param_id = 0;
    std::uint32_t scope = 0;
};
inline constexpr std::uint32_t k_scope_whole_param = 0xFFFFFFFFu;
// The message's bytes are bytes()[byte_offset, byte_offset + byte_len) of
// the EventList that holds the event.
struct ByteMessageData {
    std::uint32_t byte_offset = 0;
    std::uint32_t byte_len = 0;
};

// The kind and the kind's payload: the part of an Event that does not depend
// on where in a block it lands (the host's event queue carries exactly
// this). The accessors read the payload of the matching kind; reading
// another kind's payload is a contract violation.
class EventBody {
public:
    constexpr EventBody() noexcept : kind_(EventKind::NoteOff), payload_{.note = {}} {}

    static constexpr EventBody transport(const TransportInfo& info,
                                         EventKind kind = EventKind::Transport) noexcept {
        EventBody b;
        b.kind_ = is_transport(kind) ? kind : EventKind::Transport;
        b.payload_.transport = info;
        return b;
    }
    static constexpr EventBody note_on(std::uint8_t channel, std::uint8_t note,
                                       std::uint8_t velocity) noexcept {
        return make_note(EventKind::NoteOn, channel, note, velocity);
    }
    static constexpr EventBody note_off(std::uint8_t channel, std::uint8_t note,
                                        std::uint8_t velocity) noexcept {
        return make_note(EventKind::NoteOff, channel, note, velocity);
    }
    static constexpr EventBody poly_pressure(std::uint8_t channel, std::uint8_t note,
                                             std::uint8_t pressure) noexcept {
        EventBody b;
        b.kind_ = EventKind::PolyPressure;
        b.payload_.poly_pressure = {channel, note, pressure};
        return b;
    }
    static constexpr EventBody channel_pressure(std::uint8_t channel,
                                                std::uint8_t pressure) noexcept {
        EventBody b;
        b.kind_ = EventKind::ChannelPressure;
        b.payload_.channel_pressure = {channel, pressure};
        return b;
    }
    static constexpr EventBody control_change(std::uint8_t channel, std::uint8_t controller,
                                              std::uint8_t value) noexcept {
        EventBody b;
        b.kind_ = EventKind::ControlChange;
        b.payload_.control_change = {channel, controller, value};
        return b;
    }
    static constexpr EventBody pitch_bend(std::uint8_t channel, std::uint16_t bend) noexcept {
        EventBody b;
        b.kind_ = EventKind::PitchBend;
        b.payload_.pitch_bend = {channel, bend};
        return b;
    }
    static constexpr EventBody param_value(std::uint32_t param_id, double value) noexcept {
        EventBody b;
        b.kind_ = EventKind::ParamValue;
        b.payload_.param_value = {param_id, value};
        return b;
    }
    static constexpr EventBody param_scope(std::uint32_t param_id, std::uint32_t scope) noexcept {
        EventBody b;
        b.kind_ = EventKind::ParamScope;
        b.payload_.param_scope = {param_id, scope};
        return b;
    }
    static constexpr EventBody byte_message(std::uint32_t byte_offset,
                                            std::uint32_t byte_len) noexcept {
        EventBody b;
        b.kind_ = EventKind::ByteMessage;
        b.payload_.byte_message = {byte_offset, byte_len};
        return b;
    }

    constexpr EventKind kind() const noexcept { return kind_; }

    constexpr const TransportInfo& transport() const noexcept { return payload_.transport; }
    // NoteOn and NoteOff.
    constexpr const NoteData& note() const noexcept { return payload_.note; }
    constexpr const PolyPressureData& poly_pressure() const noexcept {
        return payload_.poly_pressure;
    }
    constexpr const ChannelPressureData& channel_pressure() const noexcept {
        return payload_.channel_pressure;
    }
    constexpr const ControlChangeData& control_change() const noexcept {
        return payload_.control_change;
    }
    constexpr const PitchBendData& pitch_bend() const noexcept { return payload_.pitch_bend; }
    constexpr const ParamValueData& param_value() const noexcept { return payload_.param_value; }
    constexpr const ParamScopeData& param_scope() const noexcept { return payload_.param_scope; }
    constexpr const ByteMessageData& byte_message() const noexcept { return payload_.byte_message; }

private:
    static constexpr EventBody make_note(EventKind kind, std::uint8_t channel, std::uint8_t note,
                                         std::uint8_t velocity) noexcept {
        EventBody b;
        b.kind_ = kind;
        b.payload_.note = {channel, note, velocity};
        return b;
    }

    EventKind kind_;
    union Payload {
        TransportInfo transport;
        NoteData note;
        PolyPressureData poly_pressure;
        ChannelPressureData channel_pressure;
        ControlChangeData control_change;
        PitchBendData pitch_bend;
        ParamValueData param_value;
        ParamScopeData param_scope;
        ByteMessageData byte_message;
    } payload_;
};

// One timed message into or out of a block of processing.
struct Event {
    EventBody body;
    std::uint32_t offset = 0;  // frame within the block it belongs to
    std::uint8_t port = 0;     // index of the input it came from

    constexpr EventKind kind() const noexcept { return body.kind(); }
};

// Events move through lock-free queues and fixed arrays by plain copies.
static_assert(std::is_trivially_copyable_v<EventBody>);
static_assert(std::is_trivially_copyable_v<Event>);

}  // namespace quelm_core
