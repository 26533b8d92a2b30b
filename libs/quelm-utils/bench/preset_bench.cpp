// Prints what the preset subsystem costs: encoding and decoding a state
// blob and a preset file of 132 parameters, and listing, finding and saving
// in a library of realistic size, where every call walks and reads every
// file again (no cache by design).

#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_library.hpp>
#include <quelm-utils/state_blob.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quelm_utils;

namespace {

// Builds one blob and preset file in memory for the codec timings, then a temporary tree of 500
// preset files for the library timings, and removes the tree at the end. The blob is encoded with
// k_hash and the library is constructed with it, so the generated files count as presets of this
// plugin.
constexpr std::uint64_t k_hash = 0x923ADC82434FB593ull;
// Each timed body adds its result to this volatile, so the optimiser cannot drop the calls as
// unused.
volatile std::size_t g_sink = 0;

// Mean wall-clock seconds over `calls` runs, loop overhead included. `calls` is the divisor and
// must be above zero.
template <class Body>
double seconds_per_call(int calls, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

}  // namespace

int main() {
    std::vector<std::uint32_t> ids;
    std::vector<double> values;
    std::vector<std::pair<std::uint32_t, double>> pairs;
    for (std::uint32_t i = 0; i < 132; ++i) {
        ids.push_back(0x100000 + i * 977);
        values.push_back(i * 0.25);
        pairs.emplace_back(ids.back(), values.back());
    }
    // 20 header bytes, 132 * 12 record bytes and two empty blocks of 8 length bytes each give 1620
    // bytes.
    const auto blob = StateBlob::encode(k_hash, ids, values, {}, {});
    PresetMeta meta;
    meta.uuid = "3f2c9a1e-7b4d-4c2a-9e51-0d6b8f3a2c71";
    meta.name = "Glue Bus";
    meta.category = "Mix";
    meta.tags = {"bus", "glue"};
    const auto file = encode_preset_file(meta, blob);

    fmt::print("state blob of 132 parameters: {} bytes; preset file: {} bytes\n", blob.size(),
               file.size());
    fmt::print("  StateBlob::encode        {:8.0f} ns\n",
               1e9 * seconds_per_call(20000, [&] {
                   g_sink = g_sink + StateBlob::encode(k_hash, ids, values, {}, {}).size();
               }));
    fmt::print("  StateBlob::decode        {:8.0f} ns\n",
               1e9 * seconds_per_call(20000, [&] {
                   g_sink = g_sink + StateBlob::decode(blob, k_hash)->params.size();
               }));
    fmt::print("  decode_preset_file       {:8.0f} ns\n",
               1e9 * seconds_per_call(
                         20000, [&] { g_sink = g_sink + decode_preset_file(file)->state.size(); }));

    std::string templ = (fs::temp_directory_path() / "quelm-preset-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so `root` can be taken from `templ` only after this call.
    if (::mkdtemp(templ.data()) == nullptr) return 1;
    const fs::path root = templ;
    const fs::path user = root / "user";
    const fs::path factory = root / "factory";
    PresetLibrary library = PresetLibrary("Velmora", "Gyrastel", k_hash, "velmora/gyrastel")
                                .with_extension("velmorapreset");
    // Replaces the folder resolved from the environment, so the saves below land in the temporary
    // tree.
    library.set_user_dir(user);
    library.set_factory_dir(factory);
    for (int i = 0; i < 500; ++i) {
        PresetMeta m;
        // Distinct UUIDs keep list() from dropping entries as repeats and from rewriting user
        // files to add one.
        m.uuid = fmt::format("00000000-0000-4000-8000-{:012d}", i);
        m.name = fmt::format("Preset {:03d}", i);
        const fs::path folder = (i < 100 ? factory : user) / fmt::format("Category {:02d}", i % 20);
        fs::create_directories(folder);
        const auto bytes = encode_preset_file(m, blob);
        std::ofstream(folder / (m.name + ".velmorapreset"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    fmt::print("library of 500 presets (400 user, 100 factory, 20 category folders each):\n");
    fmt::print("  PresetLibrary::list      {:8.2f} ms\n",
               1e3 * seconds_per_call(20, [&] { g_sink = g_sink + library.list().size(); }));
    // Number 499 is a user preset in "Category 19" (499 % 20) with the highest name there, so it
    // sorts behind all others.
    fmt::print("  PresetLibrary::find      {:8.2f} ms (by name, last in order)\n",
               1e3 * seconds_per_call(
                         20, [&] { g_sink = g_sink + library.find("Preset 499").has_value(); }));
    PresetMeta save;
    save.name = "Saved";
    fmt::print("  save_user_preset         {:8.2f} ms (list, write, fsync, rename, read back)\n",
               1e3 * seconds_per_call(20, [&] {
                   // `save` is passed by value and keeps its empty UUID. The first call creates
                   // the file and later ones replace it by name and category, so the library grows
                   // by one preset, not 20.
                   g_sink = g_sink + library.save_user_preset(save, pairs, {}).has_value();
               }));
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
