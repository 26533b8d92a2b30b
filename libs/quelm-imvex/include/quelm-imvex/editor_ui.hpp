#pragma once
// EditorUi: the plugin's per-frame UI object and the lock around it.

#include <quelm-core/editor_context.hpp>
#include <quelm-core/poison_mutex.hpp>

#include <memory>
#include <utility>

namespace quelm_gui {
class Ui;
}

namespace quelm_imvex {

// The plugin's per-frame UI object.
class EditorUi {
public:
    virtual ~EditorUi() = default;
    // Once per GUI pass (and once per screenshot pass) with the pass's root
    // UI, on the window's thread.
    // [main-thread]
    virtual void ui(quelm_gui::Ui& root, const quelm_core::EditorContext& context) = 0;
    // [main-thread]
    virtual void opened(const quelm_core::EditorContext& context) { (void)context; }
    // [main-thread]
    virtual void state_changed(const quelm_core::EditorContext& context) { (void)context; }
};

// The UI object behind its mutex; every call takes the lock for its
// duration. A holder that failed while holding it marks the mutex, and
// later holders go on.
class GuardedEditorUi {
public:
    explicit GuardedEditorUi(std::unique_ptr<EditorUi> ui) : ui_(std::move(ui)) {}

    template <class F>
    decltype(auto) with(F&& f) {
        auto guard = mutex_.lock();
        return std::forward<F>(f)(*ui_);
    }

private:
    quelm_core::PoisonMutex mutex_;
    std::unique_ptr<EditorUi> ui_;
};

using SharedEditorUi = std::shared_ptr<GuardedEditorUi>;

template <class T, class... Args>
SharedEditorUi make_editor_ui(Args&&... args) {
    return std::make_shared<GuardedEditorUi>(std::make_unique<T>(std::forward<Args>(args)...));
}

}  // namespace quelm_imvex
