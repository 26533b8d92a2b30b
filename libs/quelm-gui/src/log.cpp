/*
 * Hands out one spdlog logger per target name, holding a lock across lookup and registration
 * because spdlog throws on duplicate names.
 */
#include <quelm-gui/log.hpp>

#include <spdlog/spdlog.h>

#include <mutex>

namespace quelm_gui {

std::shared_ptr<spdlog::logger> target_logger(const std::string& target) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto l = spdlog::get(target);
    if (!l) {
        l = std::make_shared<spdlog::logger>(target);
        l->set_level(spdlog::level::trace);
        spdlog::register_logger(l);
    }
    return l;
}

}  // namespace quelm_gui
