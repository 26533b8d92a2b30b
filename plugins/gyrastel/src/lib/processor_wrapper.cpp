/*
 * Connects the host-facing calls to the engine and its parameter set. process applies parameter
 * events, builds a context around the wrapper's own value source and meter sink, takes the pitch
 * offset from note events, runs the engine and then retries the state refresh if it is still on.
 * The parameters and meters are shared objects, and the two callbacks hold raw pointers into them,
 * so params_ and meters_ must stay alive as long as the callbacks are used.
 */
#include <gyrastel/processor_wrapper.hpp>

#include <quelm-core/denormal_guard.hpp>
#include <quelm-core/event.hpp>

namespace gyrastel {

namespace {

constexpr std::size_t k_state_bytes_capacity = 256;
// The note that gives an offset of zero: note 72 gives +12 semitones, note 48 gives -12.
constexpr double k_pitch_track_reference_note = 60.0;

}  // namespace

ProcessorWrapper::ProcessorWrapper(std::shared_ptr<GyrastelParams> params,
                                   std::shared_ptr<const quelm_core::TaskHandle> tasks)
    : params_(std::move(params)),
      meters_(std::make_shared<quelm_core::MeterSlots>()),
      tasks_(std::move(tasks)),
      param_value_source_{params_.get()},
      meter_sink_{meters_.get()} {
    if (tasks_) quelm_core::TaskPool::start();
    shared_state_ = quelm_core::SharedStateBytes::create(k_state_bytes_capacity);
    // On the new, uncontended state bytes this succeeds and switches the
    // per-block refresh off.
    refresh_step();
}

double ProcessorWrapper::ParamValueSource::operator()(std::uint32_t id) const {
    // An unknown id reads as 0, so the engine gets no sign that the lookup failed.
    return params->get_plain(id).value_or(0.0);
}

std::int32_t ProcessorWrapper::process(const quelm_core::AudioBuffer& buffer,
                                       const quelm_core::EventList& events,
                                       const quelm_core::ProcessContext& context) {
    using quelm_core::EventKind;

    // The driver has applied these already; applying them again leaves the
    // same values and keeps a direct caller of process correct.
    for (const quelm_core::Event& event : events.events()) {
        if (event.kind() == EventKind::ParamValue) {
            const quelm_core::ParamValueData data = event.body.param_value();
            params_->set_plain(data.param_id, data.value);
        }
    }

    // The engine gets the wrapper's own callbacks; the host's are not
    // passed on.
    const quelm_core::ProcessContext engine_context{
        .transport = context.transport,
        .output_events = context.output_events,
        .sample_rate = context.sample_rate,
        .block_len = buffer.frames(),
        .param_value = quelm_core::ParamValueFn(param_value_source_),
        .meter_sink = quelm_core::MeterSinkFn(meter_sink_),
        .tasks = tasks_.get(),
        .flag = context.flag,
    };

    std::int32_t status = 0;
    {
        const quelm_core::DenormalGuard guard;
        for (const quelm_core::Event& event : events.events()) {
            // By MIDI convention a note-on with velocity 0 is a note-off, so it must not move the
            // pitch. All notes are handled before the engine runs: with several in one block, the
            // last one sets the offset for the whole block.
            if (event.kind() == EventKind::NoteOn && event.body.note().velocity != 0) {
                engine_.set_pitch_offset(static_cast<double>(event.body.note().note) -
                                         k_pitch_track_reference_note);
            }
        }
        status = engine_.process(*params_, buffer, engine_context);
    }

    refresh_step();
    return status;
}

void ProcessorWrapper::refresh_step() {
    if (!refresh_state_) return;
    // Both conditions must hold to end the refresh; a failed attempt leaves the flag set, and the
    // next process call tries again.
    if (shared_state_->try_refresh() && shared_state_->refresh_every_block() == 0) {
        refresh_state_ = false;
    }
}

void ProcessorWrapper::reset(const quelm_core::AudioConfig& config) {
    // The new rate goes in first, so that the reset and the prepare that follow work with it.
    engine_.set_host_sample_rate(config.sample_rate);
    engine_.reset();
    (void)engine_.prepare(*params_, true);
}

bool ProcessorWrapper::apply_extra_state(std::span<const std::uint8_t> /*extra*/) noexcept {
    return true;
}

std::optional<std::string> ProcessorWrapper::take_warning() {
    if (take_line_growth_failure()) {
        return std::string(
            "could not reserve memory for the delay lines at this oversampling factor; "
            "they keep their current size.");
    }
    return std::nullopt;
}

}  // namespace gyrastel
