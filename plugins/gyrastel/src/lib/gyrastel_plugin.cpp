/*
 * Joins the plugin type to the free functions that build its bus layouts, instances and editor.
 */
#include <gyrastel/gyrastel_plugin.hpp>

#include <gyrastel/bus_layouts.hpp>
#include <gyrastel/instance.hpp>
#include <quelm-core/editor.hpp>

#if GYRASTEL_WITH_EDITOR
#include <gyrastel/editor.hpp>
#endif

namespace gyrastel {

static_assert(quelm_core::Plugin<GyrastelPlugin>);

std::vector<quelm_core::BusLayout> GyrastelPlugin::bus_layouts() {
    // The namespace prefix is needed: a bare bus_layouts() would find this member and recurse
    // without end.
    return gyrastel::bus_layouts();
}

std::unique_ptr<ProcessorWrapper> GyrastelPlugin::create_instance() {
    return gyrastel::create_instance();
}

std::unique_ptr<quelm_core::Editor> GyrastelPlugin::editor(std::shared_ptr<GyrastelParams> params) {
#if GYRASTEL_WITH_EDITOR
    return create_editor(std::move(params));
#else
    (void)params;
    return nullptr;
#endif
}

}  // namespace gyrastel
