// What a preset load from the menu costs, and what the audio side sees of
// it: libraries of 10, 100 and 300 user presets in a temporary folder, the
// effect's real plugin instance behind the plugin lock.
//
// Prints per library size: the time of one listing (a Presets menu refresh
// lists three times), the time of one load by label (listing, reading,
// applying), and the longest span a watcher thread, try-locking the plugin
// as the output callback does, found the lock taken: the span the output
// callback would fill with silence. Fails only when that span comes near the
// whole load, that is when listing or reading happens under the lock.

#include "preset_menu.hpp"

#include <quelm-standalone/plugin_descriptor.hpp>

#include <gyrastel/gyrastel_plugin.hpp>
#include <quelm-params/params.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/state_blob.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace qs = quelm_standalone;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

double micros(clock_type::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void write_preset(const fs::path& path, const std::string& name, std::uint64_t hash,
                  const quelm_params::CollectedValues& values) {
    quelm_utils::PresetMeta meta;
    meta.uuid = fmt::format("00000000-0000-4000-8000-{:012}",
                            std::hash<std::string>{}(name) % 1000000000000ULL);
    meta.name = name;
    const auto bytes = quelm_utils::encode_preset_file(
        meta, quelm_utils::StateBlob::encode(hash, values.ids, values.values, {}, {}));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "preset-menu-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    const fs::path user = root / "data" / "velmora" / "gyrastel";
    fs::create_directories(user);

    const qs::PluginDescriptor plugin = qs::describe_plugin<gyrastel::GyrastelPlugin>();
    auto shared = std::make_shared<qs::SharedPluginCell>();
    shared->instance = plugin.create_instance();
    const qs::PresetIdentity identity{plugin.vendor, plugin.name, plugin.id_path,
                                      plugin.preset_extension, plugin.id_hash};
    auto menu = qs::build_preset_menu(shared, std::nullopt, identity, {}, {});
    const auto values = shared->instance->params()->collect_values();

    bool ok = true;
    std::size_t written = 0;
    for (const std::size_t size : {10u, 100u, 300u}) {
        for (; written < size; ++written) {
            write_preset(user / fmt::format("P{:03}.velmorapreset", written),
                         fmt::format("P{:03}", written), plugin.id_hash, values);
        }
        (void)menu->list();  // UUIDs settled, caches warm

        constexpr int k_runs = 15;
        std::vector<double> listing, load, held;
        for (int run = 0; run < k_runs; ++run) {
            auto t0 = clock_type::now();
            (void)menu->list();
            listing.push_back(micros(clock_type::now() - t0));

            std::atomic<bool> stop{false};
            std::atomic<double> longest{0.0};
            std::thread watcher([&] {
                std::optional<clock_type::time_point> taken;
                double worst = 0.0;
                while (!stop.load(std::memory_order_relaxed)) {
                    auto guard = shared->mutex.try_lock();
                    const auto now = clock_type::now();
                    if (!guard.owns_lock()) {
                        if (!taken) taken = now;
                    } else if (taken) {
                        worst = std::max(worst, micros(now - *taken));
                        taken.reset();
                    }
                }
                longest.store(worst);
            });
            t0 = clock_type::now();
            menu->load_label(fmt::format("P{:03}", size / 2));
            load.push_back(micros(clock_type::now() - t0));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            stop.store(true);
            watcher.join();
            held.push_back(longest.load());
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double load_us = median(load);
        const double held_max = *std::max_element(held.begin(), held.end());
        std::printf(
            "%3zu presets: listing %8.0f us, load by label %8.0f us, plugin lock held at most "
            "%6.1f us "
            "(median %5.1f us)\n",
            size, median(listing), load_us, held_max, median(held));
        if (held_max > 0.5 * load_us) {
            std::printf("  FAIL: the lock is held for most of the load\n");
            ok = false;
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return ok ? 0 : 1;
}
