// The widget kit's asset generator: draws the twelve images and writes
// them as PNG files into a folder; the build embeds them into the
// library. Deterministic: no clock, no unseeded randomness, and only
// arithmetic that gives the same bits on every platform (art_math.hpp),
// so every run on every machine writes the same bytes.
//
// Usage: velmora_art <out dir> <caption font> <legend font> [contact sheet]

#include "contact_sheet.hpp"
#include "layers.hpp"
#include "text.hpp"

#include <cstdio>
#include <string>

namespace {

bool save(const velmora_art::Canvas& c, const std::string& path, bool alpha) {
    if (velmora_art::write_png(path, c.width(), c.height(), alpha, c.to_bytes(alpha))) return true;
    std::fprintf(stderr, "velmora_art: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora_art;
    if (argc < 4) {
        std::fprintf(stderr, "usage: velmora_art <out dir> <caption font> <legend font> [sheet]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto caption = TextFace::open(argv[2]);
    const auto legend = TextFace::open(argv[3]);
    if (!caption || !legend) {
        std::fprintf(stderr, "velmora_art: cannot open the fonts\n");
        return 1;
    }
    ArtSet art{pot_ticks(),
               pot_shadow(),
               pot_skirt(),
               pot_body(),
               pot_cap(),
               pot_index_notch(),
               pot_pointer_colour(),
               pot_pointer_mask(),
               toggle(LeverPose::up),
               toggle(LeverPose::end_on),
               toggle(LeverPose::down),
               panel_background(*caption, *legend)};
    bool ok = save(art.l1, dir + "/pot_l1.png", true) && save(art.l2, dir + "/pot_l2.png", true) &&
              save(art.l3, dir + "/pot_l3.png", true) && save(art.l4, dir + "/pot_l4.png", true) &&
              save(art.l5, dir + "/pot_l5.png", true) && save(art.l8, dir + "/pot_l8.png", true) &&
              save(art.top, dir + "/toggle_top.png", true) &&
              save(art.middle, dir + "/toggle_middle.png", true) &&
              save(art.bottom, dir + "/toggle_bottom.png", true) &&
              save(art.a, dir + "/rotating_a.png", true) &&
              save(art.b, dir + "/rotating_b.png", true) &&
              save(art.background, dir + "/panel_background.png", false);
    if (ok && argc > 4) ok = save(contact_sheet(art), argv[4], false);
    return ok ? 0 : 1;
}
