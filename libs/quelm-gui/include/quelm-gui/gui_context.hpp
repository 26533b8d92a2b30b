#pragma once

// The GUI toolkit facade: an immediate-mode GUI context with font families
// by name at any size, typed per-id temporary memory, textures delivered as
// deltas, repaint requests with a delay, a zoom factor and premultiplied
// colours. It is the only door to the immediate-mode library below it;
// nothing above includes that library's headers.
//
// Left out: multiple viewports, persisted memory, accessibility output,
// clipboard and cursor-icon output.
//
// Every operation runs on the thread that owns the context (the editor
// window's thread); different contexts may be used on different threads at
// once (the library's single global context is switched under a
// process-wide lock around every use).

#include <quelm-gui/fonts.hpp>
#include <quelm-gui/id.hpp>
#include <quelm-gui/input.hpp>
#include <quelm-gui/mesh.hpp>
#include <quelm-gui/texture.hpp>
#include <quelm-gui/visuals.hpp>

#include <any>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace quelm_gui {

class Ui;

// The shapes of one pass, waiting to be tessellated.
struct Shapes {
    Primitives lists;  // meshes in points, colours premultiplied
};

// Platform requests a pass makes.
struct PlatformOutput {
    std::vector<std::string> open_urls;
};

// Everything one GUI pass produced.
struct FullOutput {
    TexturesDelta textures_delta;
    Shapes shapes;
    PlatformOutput platform_output;
    // Seconds until the GUI wants its next pass: 0 = at once, infinity =
    // only on input.
    double repaint_delay = std::numeric_limits<double>::infinity();
    float pixels_per_point = 1.0f;
};

class GuiContext {
public:
    GuiContext();
    ~GuiContext();
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    void set_visuals(const Visuals& visuals);
    const Visuals& visuals() const;
    const Spacing& spacing() const;
    // Replaces the layout distances; like visuals, they apply from the
    // next widget on and a repaint is requested when they differ.
    void set_spacing(const Spacing& spacing);

    // Installs fonts; they take effect at the next pass.
    void set_fonts(FontDefinitions definitions);
    const FontDefinitions& fonts() const;

    // The zoom factor (points per logical pixel scale): applied from the
    // next pass, and a repaint is requested. Non-finite or non-positive
    // values are ignored.
    float zoom_factor() const;
    void set_zoom_factor(float zoom);
    // Physical pixels per point of the last pass (native scale x zoom).
    float pixels_per_point() const;

    void request_repaint();
    void request_repaint_after(double seconds);
    // Whether a repaint was asked for since the last pass.
    bool has_requested_repaint() const;
    // Whether a text field has keyboard focus (the host then gives the
    // editor every key).
    bool wants_keyboard_input() const;

    // Runs one GUI pass with `input` and `ui` on the root UI (covering the
    // screen rectangle).
    FullOutput run(RawInput input, const std::function<void(Ui&)>& ui);
    // Turns the shapes into premultiplied meshes at pixels per point.
    Primitives tessellate(Shapes shapes, float pixels_per_point);

    // Uploads an image (once) and answers its handle; the texture goes with
    // the last handle.
    TextureHandle load_texture(std::string name, ColorImage image, TextureOptions options);

    // Asks the platform to open a link after this pass.
    void open_url(std::string url);

    // Temporary memory: one value per (id, type); lost with the context.
    template <class T>
    T* temp(Id id) {
        auto* slot = temp_slot(id, typeid(T), false);
        return slot ? std::any_cast<T>(slot) : nullptr;
    }
    template <class T>
    void insert_temp(Id id, T value) {
        *temp_slot(id, typeid(T), true) = std::move(value);
    }
    template <class T>
    T& temp_or_insert(Id id, T initial) {
        auto* slot = temp_slot(id, typeid(T), true);
        if (!slot->has_value()) *slot = std::move(initial);
        return *std::any_cast<T>(slot);
    }
    template <class T>
    void remove_temp(Id id) {
        remove_temp_slot(id, typeid(T));
    }

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::any* temp_slot(Id id, std::type_index type, bool create);
    void remove_temp_slot(Id id, std::type_index type);

    std::unique_ptr<Impl> impl_;
};

}  // namespace quelm_gui
