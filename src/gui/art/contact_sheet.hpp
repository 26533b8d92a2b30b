#pragma once
// A sheet for a person to judge the art: every image at 1:1 over the
// panel colour, the toggles enlarged, whole pots assembled from their
// layers at five values, and a full panel half with pots and toggles in
// place, as the editor composes them.

#include "canvas.hpp"

#include <array>

namespace velmora_art {

struct ArtSet {
    Canvas l1, l2, l3, l4, l5, l8, a, b, top, middle, bottom, background;
};

Canvas contact_sheet(const ArtSet& art);

}  // namespace velmora_art
