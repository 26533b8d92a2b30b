#pragma once
// The standalone runner: parses the command line, picks one mode (a list,
// the headless run or the windowed run) and runs it.

#include <quelm-standalone/plugin_descriptor.hpp>
#include <quelm-standalone/standalone_options.hpp>

#include <quelm-core/plugin.hpp>

namespace quelm_standalone {

// The plugin author's launch defaults for the two enables (unset leaves the
// runtime default: microphone off, output on).
struct Defaults {
    OnOff input_enabled = OnOff::unset;
    OnOff output_enabled = OnOff::unset;
};

// The runner over a described plugin and the process's own arguments.
// Returns when the chosen mode has finished (exit code 0); ends the process
// with code 2 for a rejected command line and 1 when audio cannot start.
// [main-thread] & !realtime
void run_with_plugin(const PluginDescriptor& plugin, const Defaults& defaults, int argc,
                     char** argv);

// Headless run: never returns.
[[noreturn]] void run_headless(const PluginDescriptor& plugin, const StandaloneOptions& options);
// Windowed run: returns when the window has closed, or never when the plugin
// has no editor and the headless run follows.
void run_windowed(const PluginDescriptor& plugin, const StandaloneOptions& options);

// The --list-bus-layouts mode: "{i}: {in} in / {out} out\n" per layout.
void list_bus_layouts(const PluginDescriptor& plugin);

template <quelm_core::Plugin P>
void run_with(const Defaults& defaults, int argc, char** argv) {
    run_with_plugin(describe_plugin<P>(), defaults, argc, argv);
}

template <quelm_core::Plugin P>
void run(int argc, char** argv) {
    run_with<P>(Defaults{}, argc, argv);
}

}  // namespace quelm_standalone
