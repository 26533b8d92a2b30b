#pragma once
// EditorScale: the editor's shared scale factor (physical pixels per logical pixel).

#include <atomic>
#include <bit>
#include <cstdint>

namespace quelm_gui {

// The editor's scale factor (physical pixels per logical pixel), shared by
// the editor, its window and the host. Only finite, positive values are
// stored; anything else is logged (warn, "quelm_gui::platform") and
// ignored.
// [any-thread]
class EditorScale {
public:
    explicit EditorScale(double initial = 1.0);
    double get() const { return std::bit_cast<double>(bits_.load(std::memory_order_acquire)); }
    void set(double value);

private:
    std::atomic<std::uint64_t> bits_;
};

// Scale from a DPI value: dpi / 96, 1.0 for 0 or a bad result.
double scale_from_dpi(double dpi);

}  // namespace quelm_gui
