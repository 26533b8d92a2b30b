#pragma once
// Per-target loggers of the GUI libraries, silent unless a test adds a sink.

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

namespace quelm_gui {

// The logger of a target ("quelm_imvex::editor", "quelm_gui::platform",
// ...), made on first use with no sink: the program shows none of these
// records; a test adds its own sink to read them.
// [any-thread]
std::shared_ptr<spdlog::logger> target_logger(const std::string& target);

}  // namespace quelm_gui
