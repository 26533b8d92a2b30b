#pragma once
// A left-to-right row of fixed height whose items are vertically centred
// and separated by a fixed gap, with explicit spaces between them: the
// panels' rows keep their design distances whatever the toolkit's item
// spacing is.

#include <quelm-gui/ui.hpp>

#include <cstdint>

namespace gyrastel {

class RowLayout {
public:
    // A row starting at `origin` (its top left), `height` high, inside
    // `parent`'s region; `gap` follows every item.
    RowLayout(quelm_gui::Ui& parent, quelm_gui::Vec2 origin, float height, float gap)
        : parent_(parent), origin_(origin), x_(origin.x), height_(height), gap_(gap) {}

    // The region of the next item of `size`, centred vertically in the row;
    // the row advances past it and its gap.
    quelm_gui::Ui item(quelm_gui::Vec2 size) {
        const quelm_gui::Rect r =
            quelm_gui::Rect::from_min_size({x_, origin_.y + (height_ - size.y) * 0.5f}, size);
        x_ = r.max.x + gap_;
        right_ = r.max.x;
        quelm_gui::Ui cell = parent_.child_ui(r, quelm_gui::Id{++items_});
        // Clipped to the row's band, not the item's box: text snaps to whole
        // pixels and may start a fraction left of its box.
        cell.set_clip_rect(
            parent_.clip_rect().intersect({{parent_.max_rect().min.x, origin_.y},
                                           {parent_.max_rect().max.x, origin_.y + height_}}));
        return cell;
    }
    // A fixed space before the next item.
    void space(float amount) { x_ += amount; }
    // Where the next item starts.
    float x() const { return x_; }
    // From the row's start to the right edge of its last item.
    float width() const { return right_ - origin_.x; }
    float height() const { return height_; }

private:
    quelm_gui::Ui& parent_;
    quelm_gui::Vec2 origin_;
    float x_;
    float right_ = 0.0f;
    float height_;
    float gap_;
    std::uint64_t items_ = 0;
};

}  // namespace gyrastel
