#pragma once
// Reading and replacing preset and state files safely.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include <quelm-utils/result.hpp>

namespace quelm_utils {

// Largest preset or state file read; a preset of 132 parameters is under
// 2 KiB.
inline constexpr std::size_t k_max_preset_file_size = 16u * 1024u * 1024u;

// The whole file at `path` (links followed). Only regular files are read,
// so a FIFO or a device never blocks or floods the caller; a file larger
// than k_max_preset_file_size fails with EFBIG, anything else not regular
// with EINVAL (a folder: EISDIR).
// [main-thread] & !realtime
Result<std::vector<std::uint8_t>, std::error_code> read_preset_bytes(
    const std::filesystem::path& path);

// Replaces the file at `path` with `bytes`: they are written to a new
// temporary file in the same folder, flushed, and renamed over `path`, so
// a failed write (full disk, size limit) leaves the old file whole and no
// temporary file behind. An existing file keeps its permission bits; a
// new one gets 0666 less the umask. The folder must exist.
// [main-thread] & !realtime
std::error_code replace_file(const std::filesystem::path& path,
                             std::span<const std::uint8_t> bytes);

}  // namespace quelm_utils
