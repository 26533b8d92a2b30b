#include <gyrastel/instance.hpp>

#include <vector>

namespace gyrastel {

std::unique_ptr<ProcessorWrapper> create_instance() {
    auto params = std::make_shared<GyrastelParams>();
    // The effect registers no background tasks, so there is no task handle
    // and the task pool stays unstarted.
    std::shared_ptr<const quelm_core::TaskHandle> tasks =
        quelm_core::make_task_handle(std::vector<quelm_core::Task>{});
    return std::make_unique<ProcessorWrapper>(std::move(params), std::move(tasks));
}

}  // namespace gyrastel
