#pragma once
// The effect's preset identity and whole-file reads and writes for the
// preset tests.

#include <quelm-standalone/preset_actions.hpp>

#include <quelm-core/fnv1a.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace quelm_standalone::preset_test {

inline constexpr std::uint64_t k_hash = quelm_core::fnv1a_64("com.velmora.gyrastel");

inline PresetIdentity identity() {
    return PresetIdentity{"Velmora", "Gyrastel", "velmora/gyrastel", "velmorapreset", k_hash};
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` to `path`, making its folders first.
inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quelm_standalone::preset_test
