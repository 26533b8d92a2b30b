/*
 * Wraps Gyrastel's plugin descriptor so that its instances log the notes they process and its
 * editor paints that log. The descriptor's two factories capture one shared NoteRecord: the
 * processing side writes its atomics, and the editor reads them on each frame it draws, without a
 * lock. Parameter edits take the other direction, from the text field through the editor context,
 * and the bar shows them once a later frame reads the value back. The compact button switches the
 * editor's size answers first and then asks the host to resize.
 */
#include "window_test_plugin.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/editor.hpp>
#include <quelm-imvex/editor_ui.hpp>

#include <gyrastel/gyrastel_plugin.hpp>

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace quelm_standalone_test {
namespace {

namespace ui = window_test_ui;
using quelm_standalone::PluginInstance;

// Steady-clock time since an unspecified epoch, so a result only means something next to another
// steady-clock reading.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gyrastel's instance with its processing watched for notes.
class RecordingInstance final : public PluginInstance, public quelm_core::Processor {
public:
    RecordingInstance(std::unique_ptr<PluginInstance> inner, std::shared_ptr<NoteRecord> record)
        : inner_(std::move(inner)), record_(std::move(record)) {}

    std::int32_t process(const quelm_core::AudioBuffer& buffer, const quelm_core::EventList& events,
                         const quelm_core::ProcessContext& context) override {
        // Notes are recorded before the inner processor runs; the events themselves are passed on
        // unchanged.
        for (const quelm_core::Event& e : events.events()) {
            if (e.kind() != quelm_core::EventKind::NoteOn &&
                e.kind() != quelm_core::EventKind::NoteOff) {
                continue;
            }
            const std::uint8_t note = e.body.note().note;
            // Two 64-bit words cover notes 0 to 127, so the note must stay below 128. Note 84 is
            // bit 20 of held[1].
            const std::uint64_t bit = std::uint64_t{1} << (note % 64);
            if (e.kind() == quelm_core::EventKind::NoteOn) {
                record_->held[note / 64].fetch_or(bit);
                // The time is stored before the count goes up, so a reader that sees the new count
                // also finds a time at least that recent.
                record_->last_note_on_ns.store(now_ns());
                record_->note_ons.fetch_add(1);
            } else {
                // A note is one bit, not a counter: a single note-off clears it even after two
                // note-ons.
                record_->held[note / 64].fetch_and(~bit);
            }
        }
        return inner_->processor().process(buffer, events, context);
    }

    // Returning this wrapper is what routes processing through the recording; the inner processor
    // would bypass it.
    quelm_core::Processor& processor() override { return *this; }
    std::shared_ptr<quelm_params::Params> params() const override { return inner_->params(); }
    std::shared_ptr<quelm_core::MeterSlots> meters() const override { return inner_->meters(); }
    std::shared_ptr<quelm_core::SharedStateBytes> shared_state() const override {
        return inner_->shared_state();
    }
    void set_sample_rate(double rate) override { inner_->set_sample_rate(rate); }
    void reset(const quelm_core::AudioConfig& config) override { inner_->reset(config); }
    bool apply_extra_state(std::span<const std::uint8_t> extra) override {
        return inner_->apply_extra_state(extra);
    }

private:
    std::unique_ptr<PluginInstance> inner_;
    std::shared_ptr<NoteRecord> record_;
};

const std::vector<std::uint8_t>& font_bytes() {
    // Read once, on the first call, and kept until the program ends, so spans over the bytes stay
    // valid. A file that can't be opened gives an empty vector.
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf",
                         std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// The compact switch changes what the editor answers the host: its aspect
// and its limits, as an effect's compact view does.
void set_view(quelm_imvex::ImvexEditor& editor, bool compact) {
    const std::uint32_t h = compact ? ui::k_compact_height : ui::k_height;
    // The limits share their view's ratio: 640x400, 320x200 and 1280x800 are 8:5, while 640x240,
    // 320x120 and 1280x480 are 8:3. Changing one height alone would make a limit contradict the
    // aspect.
    editor.set_aspect_ratio(quelm_core::AspectRatio{ui::k_width, h});
    editor.set_min_size({ui::k_min_width, compact ? ui::k_compact_min_height : ui::k_min_height});
    editor.set_max_size({ui::k_max_width, compact ? ui::k_compact_max_height : ui::k_max_height});
}

class WindowTestUi final : public quelm_imvex::EditorUi {
public:
    explicit WindowTestUi(std::shared_ptr<NoteRecord> record) : record_(std::move(record)) {}
    quelm_imvex::ImvexEditor* editor = nullptr;  // set once the editor exists; it owns this UI

    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext& context) override {
        using namespace quelm_gui;
        const Painter p = root.painter();
        p.rect_filled(root.max_rect(), 0.0f, ui::k_background);
        p.rect_filled(ui::k_lamp, 0.0f,
                      context.transport().playing != 0 ? ui::k_playing : ui::k_stopped);
        for (int n = 0; n < 128; ++n) {
            const float x = ui::k_cells_x + ui::k_cell_width * static_cast<float>(n);
            // One pixel is left as a gap: note 48 starts at x = 212 and is filled up to 215, so
            // note_cell's 213 lands inside.
            const Rect cell{{x, ui::k_cells.min.y},
                            {x + ui::k_cell_width - 1.0f, ui::k_cells.max.y}};
            p.rect_filled(
                cell, 0.0f,
                record_->is_held(static_cast<std::uint8_t>(n)) ? ui::k_cell_on : ui::k_cell_off);
        }
        const std::uint32_t id = window_test_param_id();
        // A local copy, read anew each frame; the field below changes it, and only the write-back
        // reaches the parameter.
        double value = context.normalized(id);
        p.rect_filled(ui::k_bar_track, 0.0f, ui::k_bar_empty);
        // The track is 400 wide from x = 20, so 0.25 ends the bar at 120.
        const Rect bar{ui::k_bar_track.min,
                       {ui::k_bar_track.min.x + ui::k_bar_track.width() * static_cast<float>(value),
                        ui::k_bar_track.max.y}};
        p.rect_filled(bar, 0.0f, ui::k_bar);

        Ui field = root.child_ui(ui::k_field, Id::from_text("wt:field_ui"));
        DragValueOptions o;
        o.min = 0.0;
        o.max = 1.0;
        o.speed = 0.005;
        o.width = ui::k_field.width();
        o.parse = [](std::string_view text) -> std::optional<double> {
            // The number after the last blank: whatever the field held
            // before the typing starts, the test's typed number counts.
            const auto blank = text.find_last_of(' ');
            // With "a 0.25" only "0.25" is parsed; text without a blank is taken whole.
            const std::string_view t =
                blank == std::string_view::npos ? text : text.substr(blank + 1);
            double v = 0.0;
            double div = 0.0;
            bool digits = false;
            for (const char c : t) {
                if (c >= '0' && c <= '9') {
                    digits = true;
                    if (div > 0.0) {
                        // div is 0 until the point is met, then the weight of the next decimal:
                        // "0.25" adds 2/10, then 5/100.
                        v += (c - '0') / div;
                        div *= 10.0;
                    } else {
                        v = v * 10.0 + (c - '0');
                    }
                } else if (c == '.' && div == 0.0) {
                    // A second point finds div above 0 and is refused, as are signs and exponents.
                    div = 10.0;
                } else {
                    return std::nullopt;
                }
            }
            // Catches empty text, a trailing blank and a lone point, which would otherwise count
            // as 0.
            if (!digits) return std::nullopt;
            return v;
        };
        if (field.drag_value(Id::from_text("wt:field"), value, o).changed) {
            context.begin_edit(id);
            context.set_normalized(id, value);
            context.end_edit(id);
        }
        Ui button = root.child_ui(ui::k_compact_button, Id::from_text("wt:compact_ui"));
        if (button.button(compact_ ? "Full view" : "Compact").clicked && editor) {
            compact_ = !compact_;
            // Must precede the resize request, so that a host querying the editor meanwhile gets
            // the new view's aspect and limits. The request's result is ignored: the view stays
            // switched either way.
            set_view(*editor, compact_);
            (void)context.request_resize(ui::k_width,
                                         compact_ ? ui::k_compact_height : ui::k_height);
        }
        // Notes and the transport change without input: draw every frame.
        root.ctx().request_repaint();
    }

private:
    std::shared_ptr<NoteRecord> record_;
    bool compact_ = false;
};

}  // namespace

std::uint32_t window_test_param_id() {
    // Takes the first parameter's id from a temporary parameter set, which relies on the list not
    // being empty and on ids being the same in every set.
    static const std::uint32_t id = [] {
        const auto params = std::make_shared<gyrastel::GyrastelParams>();
        return params->param_infos().front().id;
    }();
    return id;
}

quelm_standalone::PluginDescriptor window_test_plugin(const std::shared_ptr<NoteRecord>& record) {
    quelm_standalone::PluginDescriptor d =
        quelm_standalone::describe_plugin<gyrastel::GyrastelPlugin>();
    d.name = "Window Test";
    // Copied out before the member is replaced, as the new factory still has to call the old one.
    auto gyrastel_instance = d.create_instance;
    d.create_instance = [gyrastel_instance, record]() -> std::unique_ptr<PluginInstance> {
        // Every instance gets its own wrapper but the same record, so notes of several instances
        // would merge.
        return std::make_unique<RecordingInstance>(gyrastel_instance(), record);
    };
    d.editor =
        [record](
            std::shared_ptr<quelm_params::Params> params) -> std::unique_ptr<quelm_core::Editor> {
        auto owned = std::make_unique<WindowTestUi>(record);
        // Taken before the move below empties owned; the object keeps its address when ownership
        // passes on.
        WindowTestUi* ui_object = owned.get();
        auto shared = std::make_shared<quelm_imvex::GuardedEditorUi>(std::move(owned));
        auto editor = std::make_unique<quelm_imvex::ImvexEditor>(shared, std::move(params),
                                                                 ui::k_width, ui::k_height);
        editor->set_resizable(true);
        editor->set_maximizable(false);
        // Matches compact_, which starts as false in the new UI.
        set_view(*editor, false);
        if (!font_bytes().empty()) {
            editor->set_default_font(std::span<const std::uint8_t>(font_bytes()));
        }
        ui_object->editor = editor.get();
        return editor;
    };
    return d;
}

}  // namespace quelm_standalone_test
