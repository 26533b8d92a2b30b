#pragma once
// A plugin type (quelm_core::Plugin) as the runner uses it, type-erased so
// that audio start and the run modes are ordinary code.

#include <quelm-standalone/shared_plugin.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <quelm-core/bus_layout.hpp>
#include <quelm-core/editor.hpp>
#include <quelm-core/plugin.hpp>

namespace quelm_standalone {

struct PluginDescriptor {
    std::string name;              // "Gyrastel"
    std::string vendor;            // "Velmora"
    std::string id_path;           // "velmora/gyrastel"
    std::string category;          // "effect"
    std::string preset_extension;  // without the dot
    std::uint64_t id_hash = 0;
    std::function<std::vector<quelm_core::BusLayout>()> bus_layouts;
    std::function<std::unique_ptr<PluginInstance>()> create_instance;
    // The editor over the instance's parameter set, or none.
    std::function<std::unique_ptr<quelm_core::Editor>(std::shared_ptr<quelm_params::Params>)>
        editor;
};

template <quelm_core::Plugin P>
PluginDescriptor describe_plugin() {
    PluginDescriptor d;
    d.name = std::string(P::k_name);
    d.vendor = std::string(P::k_vendor);
    d.id_path = std::string(P::k_id_path);
    d.category = std::string(P::k_category);
    d.preset_extension = std::string(P::k_preset_extension);
    d.id_hash = P::k_plugin_id_hash;
    d.bus_layouts = [] { return P::bus_layouts(); };
    d.create_instance = []() -> std::unique_ptr<PluginInstance> {
        return std::make_unique<PluginInstanceAdapter<typename P::Instance>>(P::create_instance());
    };
    d.editor = [](std::shared_ptr<quelm_params::Params> params) {
        // The handle came from this plugin's own instance.
        return P::editor(std::static_pointer_cast<typename P::ParamSet>(std::move(params)));
    };
    return d;
}

}  // namespace quelm_standalone
