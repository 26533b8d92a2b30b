#pragma once
// ProcessorWrapper: the effect's audio-side object around the signal engine.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <gyrastel/engine.hpp>
#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/audio_config.hpp>
#include <quelm-core/event_list.hpp>
#include <quelm-core/meter_slots.hpp>
#include <quelm-core/process_context.hpp>
#include <quelm-core/processor.hpp>
#include <quelm-core/shared_state_bytes.hpp>
#include <quelm-core/task_pool.hpp>

namespace gyrastel {

// The effect's audio-side object: it owns the signal engine and shares the
// parameter set, the meters and the state bytes with the host. The host
// keeps it behind its plugin lock; the block driver calls `process` once per
// sub-block.
class ProcessorWrapper final : public quelm_core::Processor {
public:
    // Starts the task pool when `tasks` is given (never for this effect),
    // builds the engine, zeroed meters and 256-byte state bytes, and runs
    // the state refresh once.
    // [main-thread] & !realtime
    ProcessorWrapper(std::shared_ptr<GyrastelParams> params,
                     std::shared_ptr<const quelm_core::TaskHandle> tasks);
    ProcessorWrapper(const ProcessorWrapper&) = delete;
    ProcessorWrapper& operator=(const ProcessorWrapper&) = delete;

    // One sub-block: re-applies its ParamValue events, tracks the last
    // note-on for the filter's pitch tracking, runs the engine with
    // denormals flushed (restored also when it unwinds) and its own
    // parameter-value and meter callbacks (the context's are not passed
    // on), then refreshes the shared state bytes when asked. Returns the
    // engine's status.
    // [audio-thread]
    std::int32_t process(const quelm_core::AudioBuffer& buffer, const quelm_core::EventList& events,
                         const quelm_core::ProcessContext& context) override;

    // Resets the engine for `config`: stores the rate as the engine's host
    // rate, clears it and prepares it with its starting delays. The host
    // updates the parameter smoothers for the rate first.
    // [main-thread] & !realtime
    void reset(const quelm_core::AudioConfig& config);

    // The extra bytes of an applied saved state: this effect keeps nothing
    // and always accepts them.
    // [any-thread]
    bool apply_extra_state(std::span<const std::uint8_t> extra) noexcept;

    // The rate the host stores at every output-stream build; only stored.
    void set_sample_rate(double rate) noexcept { sample_rate_ = rate; }
    double sample_rate() const noexcept { return sample_rate_; }

    std::shared_ptr<GyrastelParams> params() const noexcept { return params_; }
    std::shared_ptr<quelm_core::MeterSlots> meters() const noexcept { return meters_; }
    std::shared_ptr<quelm_core::SharedStateBytes> shared_state() const noexcept {
        return shared_state_;
    }
    std::shared_ptr<const quelm_core::TaskHandle> tasks() const noexcept { return tasks_; }

    // Whether `process` still refreshes the state bytes after the engine.
    bool refresh_state() const noexcept { return refresh_state_; }

    // The filter's pitch-track offset in semitones (last note-on - 60).
    double pitch_offset() const noexcept { return engine_.pitch_offset(); }

    // True once after the engine failed to grow a delay line; the owner
    // logs a warning off the audio thread.
    // [any-thread]
    bool take_line_growth_failure() noexcept { return engine_.take_line_growth_failure(); }

    // The text of a warning raised by the audio side since the last call,
    // for the host to print; none when nothing happened. Touches only an
    // atomic flag, so it needs no plugin lock.
    // [any-thread] & !realtime
    std::optional<std::string> take_warning();

    Engine& engine() noexcept { return engine_; }
    const Engine& engine() const noexcept { return engine_; }

private:
    // get_plain of the wrapper's parameter set, 0.0 for unknown ids.
    struct ParamValueSource {
        GyrastelParams* params;
        double operator()(std::uint32_t id) const;
    };
    // Stores meters 0x1000000..0x10000FF into the MeterSlots.
    struct MeterSink {
        quelm_core::MeterSlots* meters;
        void operator()(std::uint32_t id, float value) const noexcept { meters->store(id, value); }
    };

    void refresh_step();

    Engine engine_;
    std::shared_ptr<GyrastelParams> params_;
    std::shared_ptr<quelm_core::MeterSlots> meters_;
    std::shared_ptr<quelm_core::SharedStateBytes> shared_state_;
    double sample_rate_ = 44100.0;
    std::shared_ptr<const quelm_core::TaskHandle> tasks_;
    bool refresh_state_ = true;
    ParamValueSource param_value_source_;
    MeterSink meter_sink_;
};

}  // namespace gyrastel
