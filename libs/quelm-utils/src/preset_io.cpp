#include <quelm-utils/preset_io.hpp>

#include <quelm-utils/uuid.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

namespace quelm_utils {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    // Closes now and reports the failure (a delayed write error shows here).
    std::error_code close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

private:
    int fd_;
};

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

Result<std::vector<std::uint8_t>, std::error_code> read_preset_bytes(
    const std::filesystem::path& path) {
    // The type is checked before opening, since opening some devices has
    // effects of its own (a watchdog starts, a tape rewinds), and again on
    // the open file in case the path changed in between. O_NONBLOCK: a FIFO
    // swapped in meanwhile must not wait for a writer.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return last_error();
    if (S_ISDIR(before.st_mode)) return std::error_code(EISDIR, std::generic_category());
    if (!S_ISREG(before.st_mode)) return std::error_code(EINVAL, std::generic_category());
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return last_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_error();
    if (S_ISDIR(st.st_mode)) return std::error_code(EISDIR, std::generic_category());
    if (!S_ISREG(st.st_mode)) return std::error_code(EINVAL, std::generic_category());
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > k_max_preset_file_size) {
        return std::error_code(EFBIG, std::generic_category());
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    // A file that grows while it is read is cut at the limit, never
    // followed further.
    while (true) {
        if (got == bytes.size()) {
            if (bytes.size() > k_max_preset_file_size)
                return std::error_code(EFBIG, std::generic_category());
            bytes.resize(std::min(bytes.size() * 2, k_max_preset_file_size + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::error_code replace_file(const std::filesystem::path& path,
                             std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::optional<mode_t> keep_mode;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) keep_mode = st.st_mode & 07777;

    // Hidden and with a suffix no scan accepts, so a temporary file left by
    // a crash is never listed as a preset. The name part is cut so that a
    // target name near the 255-byte limit still leaves room for the suffix.
    std::string stem = path.filename().string();
    if (stem.size() > 200) stem.resize(200);
    const std::filesystem::path temp =
        folder / fmt::format(".{}.tmp-{:016x}", stem, random_u64(0x7465'6d70));
    FileDescriptor fd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0) return last_error();
    const auto fail = [&](std::error_code ec) {
        ::unlink(temp.c_str());
        return ec;
    };
    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) return fail(last_error());
    if (auto ec = write_all(fd.get(), bytes)) return fail(ec);
    if (::fsync(fd.get()) != 0) return fail(last_error());
    if (auto ec = fd.close()) return fail(ec);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(last_error());
    return {};
}

}  // namespace quelm_utils
