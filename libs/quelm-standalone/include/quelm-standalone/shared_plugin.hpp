#pragma once
// The plugin instance behind the host's plugin lock, type-erased so that the
// runner's audio side is not a template. The output callback only
// try-locks; stream builds, preset loads and state queries lock blocking
// for one operation. A lock whose previous holder failed counts as broken.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <quelm-core/audio_config.hpp>
#include <quelm-core/meter_slots.hpp>
#include <quelm-core/poison_mutex.hpp>
#include <quelm-core/processor.hpp>
#include <quelm-core/shared_state_bytes.hpp>
#include <quelm-params/params.hpp>

namespace quelm_standalone {

// A plugin instance as the host drives it (every call with the lock held).
class PluginInstance {
public:
    virtual ~PluginInstance() = default;
    virtual quelm_core::Processor& processor() = 0;
    virtual std::shared_ptr<quelm_params::Params> params() const = 0;
    virtual std::shared_ptr<quelm_core::MeterSlots> meters() const = 0;
    virtual std::shared_ptr<quelm_core::SharedStateBytes> shared_state() const = 0;
    virtual void set_sample_rate(double rate) = 0;
    virtual void reset(const quelm_core::AudioConfig& config) = 0;
    virtual bool apply_extra_state(std::span<const std::uint8_t> extra) = 0;
    // A warning the audio side raised since the last call (for example a
    // memory reservation that failed), to be printed by the host; none
    // when nothing happened or the plugin raises none. Needs no plugin
    // lock: the instance only reads and clears an atomic flag.
    // [any-thread] & !realtime
    virtual std::optional<std::string> take_warning() { return std::nullopt; }
};

// Adapts a plugin's instance type (quelm_core::PluginInstance).
template <class Instance>
class PluginInstanceAdapter final : public PluginInstance {
public:
    explicit PluginInstanceAdapter(std::unique_ptr<Instance> instance)
        : instance_(std::move(instance)) {}
    quelm_core::Processor& processor() override { return *instance_; }
    std::shared_ptr<quelm_params::Params> params() const override { return instance_->params(); }
    std::shared_ptr<quelm_core::MeterSlots> meters() const override { return instance_->meters(); }
    std::shared_ptr<quelm_core::SharedStateBytes> shared_state() const override {
        return instance_->shared_state();
    }
    void set_sample_rate(double rate) override { instance_->set_sample_rate(rate); }
    void reset(const quelm_core::AudioConfig& config) override { instance_->reset(config); }
    bool apply_extra_state(std::span<const std::uint8_t> extra) override {
        return static_cast<bool>(instance_->apply_extra_state(extra));
    }
    std::optional<std::string> take_warning() override {
        if constexpr (requires { instance_->take_warning(); }) {
            return instance_->take_warning();
        } else {
            return std::nullopt;
        }
    }
    Instance& instance() { return *instance_; }

private:
    std::unique_ptr<Instance> instance_;
};

struct SharedPluginCell {
    quelm_core::PoisonMutex mutex;
    std::unique_ptr<PluginInstance> instance;
};

using SharedPlugin = std::shared_ptr<SharedPluginCell>;

}  // namespace quelm_standalone
