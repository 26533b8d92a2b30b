#pragma once
// The plugin contract: what a plugin instance and its type offer a host.

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <quelm-core/audio_config.hpp>
#include <quelm-core/bus_layout.hpp>
#include <quelm-core/meter_slots.hpp>
#include <quelm-core/processor.hpp>
#include <quelm-core/shared_state_bytes.hpp>
#include <quelm-params/params.hpp>

namespace quelm_core {

// The host's interface to a plugin's editor (16 operations), declared with
// the editor context.
class Editor;

// What a plugin instance offers the host (the effect's processor wrapper).
// The host holds it behind its plugin lock; every call below happens with
// that lock held.
template <class I, class ParamSet>
concept PluginInstance = std::derived_from<I, Processor> &&
    requires(I& instance, const I& const_instance, const AudioConfig& config,
             std::span<const std::uint8_t> extra) {
    // Shared handles the host keeps for its editor context and state saves.
    { const_instance.params() } -> std::convertible_to<std::shared_ptr<ParamSet>>;
    { const_instance.meters() } -> std::convertible_to<std::shared_ptr<MeterSlots>>;
    { const_instance.shared_state() } -> std::convertible_to<std::shared_ptr<SharedStateBytes>>;
    // The rate the host stores whenever it builds the output stream.
    instance.set_sample_rate(double{});
    { const_instance.sample_rate() } -> std::convertible_to<double>;
    // Reset at a rate (after the host has updated the smoothers for it).
    instance.reset(config);
    // The extra bytes of an applied saved state; true when accepted.
    { instance.apply_extra_state(extra) } -> std::convertible_to<bool>;
};

// The plugin contract the standalone runner is generic over. A plugin type
// P is a class with static members only:
//   identity texts, its parameter set type, its instance type,
//   bus_layouts(), create_instance() and editor(params).
// The host calls these directly on the plugin's types; processing goes
// through the block driver (call_plugin_process) with the instance as the
// Processor and *instance.params() as the Params table.
template <class P>
concept Plugin = std::derived_from<typename P::ParamSet, quelm_params::Params> &&
    PluginInstance<typename P::Instance, typename P::ParamSet> &&
    requires(std::shared_ptr<typename P::ParamSet> params) {
    { P::k_name } -> std::convertible_to<std::string_view>;              // "Gyrastel"
    { P::k_vendor } -> std::convertible_to<std::string_view>;            // "Velmora"
    { P::k_id_path } -> std::convertible_to<std::string_view>;           // "velmora/gyrastel"
    { P::k_category } -> std::convertible_to<std::string_view>;          // "effect"
    { P::k_preset_extension } -> std::convertible_to<std::string_view>;  // no dot
    { P::k_plugin_id } -> std::convertible_to<std::string_view>;         // reverse-domain id
    { P::k_plugin_id_hash } -> std::convertible_to<std::uint64_t>;       // fnv1a_64(k_plugin_id)
    // The accepted layouts in order (a new array each call).
    { P::bus_layouts() } -> std::same_as<std::vector<BusLayout>>;
    // A new instance over a new parameter set.
    { P::create_instance() } -> std::same_as<std::unique_ptr<typename P::Instance>>;
    // The editor, or none when the plugin has no editor.
    { P::editor(params) } -> std::same_as<std::unique_ptr<Editor>>;
};

}  // namespace quelm_core
