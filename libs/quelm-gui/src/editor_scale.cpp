/*
 * Keeps a display scale as the bits of a double in an atomic, and derives a scale from a DPI
 * value.
 */
#include <quelm-gui/editor_scale.hpp>

#include <quelm-gui/log.hpp>

#include <spdlog/spdlog.h>

#include <cmath>
#include <memory>

namespace quelm_gui {

EditorScale::EditorScale(double initial) : bits_(std::bit_cast<std::uint64_t>(1.0)) {
    set(initial);
}

void EditorScale::set(double value) {
    if (!std::isfinite(value) || !(value > 0.0)) {
        target_logger("quelm_gui::platform")
            ->warn("EditorScale::set ignored a bad value ({}); expected finite, positive f64",
                   value);
        return;
    }
    bits_.store(std::bit_cast<std::uint64_t>(value), std::memory_order_release);
}

// 96 dpi is scale 1, so 144 gives 1.5; zero, negative or non-finite input gives 1.
double scale_from_dpi(double dpi) {
    if (!(dpi > 0.0) || !std::isfinite(dpi)) return 1.0;
    const double s = dpi / 96.0;
    return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

}  // namespace quelm_gui
