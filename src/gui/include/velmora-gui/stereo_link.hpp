#pragma once
// Stereo linking on the editor side: the interface through which widgets
// ask about links, report hover and drag, register link highlights and open
// the link menu; the per-frame highlight registry; the link context menu and
// the change it applies; the per-frame rule that mirrors edits between
// linked sides and applies the global stereo-link mode; and ParamSlider, the
// drag-number control for one percentage parameter.
//
// Provides: LinkRow (a pair of per-side parameters with its link
// parameter), StereoLink and TableStereoLink (the interface, implemented
// over any table of rows), LinkEntry, StereoLinkRegistry, attach_link_menu,
// link_context_menu, apply_link_toggle, LinkSyncState, sync_linked_params,
// record_link_edit, ParamSlider.
// Leaves out: the effect's own table of rows (it lives with the effect).
//
// Everything here runs on the editor's thread, inside a GUI pass; parameter
// access goes through the EditorContext with normalized values.

#include <quelm-core/editor_context.hpp>
#include <quelm-gui/color.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-gui/id.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-gui/visuals.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quelm_gui {
class GuiContext;
}

namespace velmora_gui {

// One linkable pair: its menu texts and the three parameter ids.
struct LinkRow {
    std::string_view name;   // shown as the link menu's title
    std::string_view group;  // shown as "Group: {}"
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t link = 0;  // a Bool parameter: on links the pair
};

// The row holding `id` as its left, right or link id (first match in table
// order), or null.
// [main-thread]
const LinkRow* find_link_row(std::span<const LinkRow> table, std::uint32_t id);

// A value "reads on" when its normalized value, rounded to single
// precision, is above 0.5.
// [main-thread]
bool reads_on(const quelm_core::EditorContext& ctx, std::uint32_t id);

// The global stereo-link mode as sync_linked_params takes it.
enum class LinkMode : std::uint8_t { linked = 0, adjustable = 1, unlinked = 2 };

// What a widget registers for one control in one frame: the ring the
// highlight paints into the widget's reserved shape slot.
struct LinkEntry {
    bool has_partner = false;
    std::uint32_t partner_id = 0;  // meaningful only with has_partner
    quelm_gui::ShapeSlot slot;     // reserved in the widget's own paint order
    quelm_gui::Vec2 centre;
    quelm_gui::Stroke ring;
    std::uint32_t own_id = 0;
    float radius = 0.0f;
    bool linked = false;
};

// The widget kit's view of stereo links. Widgets take it as an optional
// pointer; without one they do no link work at all.
class StereoLink {
public:
    virtual ~StereoLink() = default;
    // Whether the row holding `id` is linked.
    // [main-thread]
    virtual bool is_linked(const quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                           std::uint32_t id) const = 0;
    // The other side of a linked pair, for a left or right id only.
    // [main-thread]
    virtual std::optional<std::uint32_t> partner(const quelm_gui::Ui& ui,
                                                 const quelm_core::EditorContext& ctx,
                                                 std::uint32_t id) const = 0;
    // Both answers at once, as a widget asks them every frame: whether `id`
    // is linked and, when it is, its partner. The default asks is_linked
    // and partner; a link that reads one row for both answers faster.
    // [main-thread]
    virtual std::pair<bool, std::optional<std::uint32_t>> link_state(
        const quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx, std::uint32_t id) const {
        const bool linked = is_linked(ui, ctx, id);
        return {linked, linked ? partner(ui, ctx, id) : std::nullopt};
    }
    // The link menu's contents for `id`, drawn into the menu's UI.
    // [main-thread]
    virtual void link_menu(quelm_gui::Ui& menu, const quelm_core::EditorContext& ctx,
                           std::uint32_t id) const = 0;
    // Appends the entry to this frame's highlight registry.
    // [main-thread]
    virtual void register_entry(quelm_gui::GuiContext& gui, const LinkEntry& entry) const = 0;
    // [main-thread]
    virtual void set_hovered(quelm_gui::Ui& ui, std::uint32_t id) const = 0;
    // The control on which a pointer button is held down.
    // [main-thread]
    virtual void set_drag_widget(quelm_gui::Ui& ui, std::uint32_t id) const = 0;
    // Set when a drag starts on a control; kept across frames until cleared.
    // [main-thread]
    virtual void set_dragged(quelm_gui::Ui& ui, std::uint32_t id) const = 0;
    // [main-thread]
    virtual void clear_dragged(quelm_gui::Ui& ui) const = 0;
    // Whether `id` has a link menu at all; a control without one opens no
    // (empty) popup on a secondary click.
    // [main-thread]
    virtual bool has_link_menu(std::uint32_t id) const {
        (void)id;
        return true;
    }
};

// StereoLink over a table of rows, with the global stereo-link parameter
// that the link menu writes.
class TableStereoLink : public StereoLink {
public:
    TableStereoLink(std::span<const LinkRow> table, std::uint32_t global_mode_id)
        : table_(table), global_mode_id_(global_mode_id) {}

    bool is_linked(const quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                   std::uint32_t id) const override;
    std::optional<std::uint32_t> partner(const quelm_gui::Ui& ui,
                                         const quelm_core::EditorContext& ctx,
                                         std::uint32_t id) const override;
    // One row look-up and one read of its link.
    std::pair<bool, std::optional<std::uint32_t>> link_state(const quelm_gui::Ui& ui,
                                                             const quelm_core::EditorContext& ctx,
                                                             std::uint32_t id) const override;
    void link_menu(quelm_gui::Ui& menu, const quelm_core::EditorContext& ctx,
                   std::uint32_t id) const override;
    void register_entry(quelm_gui::GuiContext& gui, const LinkEntry& entry) const override;
    void set_hovered(quelm_gui::Ui& ui, std::uint32_t id) const override;
    void set_drag_widget(quelm_gui::Ui& ui, std::uint32_t id) const override;
    void set_dragged(quelm_gui::Ui& ui, std::uint32_t id) const override;
    void clear_dragged(quelm_gui::Ui& ui) const override;
    // Ids in no row have none.
    bool has_link_menu(std::uint32_t id) const override;

    std::span<const LinkRow> table() const { return table_; }
    std::uint32_t global_mode_id() const { return global_mode_id_; }

private:
    std::span<const LinkRow> table_;
    std::uint32_t global_mode_id_;
};

// The per-frame list of link highlights, kept in the GUI context's
// temporary memory. The editor begins it before its first widget and paints
// it after its last, so every widget's ring can show.
struct StereoLinkRegistry {
    // Drops the entry list and the hovered and pressed ids (the dragged id
    // lives until the drag ends).
    // [main-thread]
    static void begin_frame(quelm_gui::Ui& ui);
    // Takes the entry list and rings the entries of the active control: the
    // dragged one (else the pressed one) while a button is down, the hovered
    // one otherwise, and, while linked, its partner on the other side.
    // [main-thread]
    static void paint_highlights(quelm_gui::Ui& ui);

    // The registry's state, for tests and for the editor's own checks.
    // [main-thread]
    static std::vector<LinkEntry> entries(quelm_gui::GuiContext& gui);
    static std::optional<std::uint32_t> hovered(quelm_gui::GuiContext& gui);
    static std::optional<std::uint32_t> pressed(quelm_gui::GuiContext& gui);
    static std::optional<std::uint32_t> dragged(quelm_gui::GuiContext& gui);
};

// Attaches the link context menu to a widget's response: a secondary click
// on the widget opens it (popup id: the widget's id with the salt
// "link_context_menu"); its contents are link->link_menu(id). Nothing
// without a link or for an id without a link menu.
// [main-thread]
void attach_link_menu(quelm_gui::Ui& ui, const quelm_gui::Response& response,
                      const quelm_core::EditorContext& ctx, const StereoLink* link,
                      std::uint32_t id);

// The link menu's contents for the row holding `id` (nothing when none
// does): the row's name, "Group: {group}", a separator and the link
// checkbox, which applies apply_link_toggle when the user ticks or unticks it.
// [main-thread]
void link_context_menu(std::span<const LinkRow> table, std::uint32_t global_mode_id,
                       quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx, std::uint32_t id);

// A link change made in the menu: linking copies the side the menu was
// opened on (`from_right`) to the other; the global mode follows the count of
// linked rows (all: Linked, none: Unlinked, otherwise Adjustable). The sync
// state learns the new pattern at once, so the next frame keeps it.
// [main-thread]
void apply_link_toggle(quelm_gui::Ui& ui, std::span<const LinkRow> table,
                       std::uint32_t global_mode_id, const quelm_core::EditorContext& ctx,
                       std::uint32_t id, bool linked, bool from_right);

// The memory of sync_linked_params, under k_link_memory_key in the GUI
// context's temporary memory (lost with the editor window). The vectors are
// indexed by table row; an empty optional means "not recorded".
struct LinkSyncState {
    // The last partial link pattern seen in adjustable mode (link ids).
    std::optional<std::vector<std::uint32_t>> remembered;
    std::vector<std::optional<float>> last_left;
    std::vector<std::optional<float>> last_right;
    std::vector<std::optional<bool>> link_states;
    bool initialized = false;
    LinkMode last_mode = LinkMode::linked;
};

// The fixed key of LinkSyncState. Other link editors (the link mode buttons)
// keep their own value under the same key with another type.
inline const quelm_gui::Id k_link_memory_key = quelm_gui::Id::from_text("velmora:link_memory");

// Once per frame, before any panel: mirrors an edit of one side of a linked
// pair to the other, copies left to right when a row becomes linked, and
// applies a change of the global mode (Linked: all rows linked and right :=
// left; Unlinked: none; Adjustable: the remembered pattern, unless the rows
// already hold a pattern of their own, which is kept). The first frame only
// records.
// [main-thread]
void sync_linked_params(std::span<const LinkRow> table, LinkMode mode, quelm_gui::Ui& ui,
                        const quelm_core::EditorContext& ctx);

// Tells the sync state about an explicit link edit (menu, link grid, mode
// buttons) made in this frame in `mode`, so the next frame takes the new
// pattern as the user's and does not undo it.
// [main-thread]
void record_link_edit(quelm_gui::Ui& ui, std::span<const LinkRow> table, LinkMode mode,
                      const quelm_core::EditorContext& ctx);

// A drag-number field over one parameter shown in display units min..max
// (min < max), in a box of `width` x 18 points, 0.5 units per point, with
// the suffix "%"; a change is one edit gesture. Carries the link menu; the
// partner follows through sync_linked_params.
struct ParamSlider {
    // [main-thread]
    static quelm_gui::Response show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                    const StereoLink* link, std::uint32_t id, float min, float max,
                                    float width, float text_size);
};

}  // namespace velmora_gui
