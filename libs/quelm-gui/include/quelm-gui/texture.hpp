#pragma once
// Texture ids and the texture uploads and frees a GUI pass delivers.

#include <quelm-gui/color.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quelm_gui {

// A texture's identity. Ids are handed out in increasing order and never
// reused within a process, so a renderer may apply uploads and frees of
// several frames in submission order.
struct TextureId {
    std::uint64_t value = 0;
    friend bool operator==(TextureId, TextureId) = default;
    friend bool operator<(TextureId a, TextureId b) { return a.value < b.value; }
};

// width x height premultiplied pixels, rows top to bottom.
struct ColorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Color32> pixels;

    // From unmultiplied sRGB RGBA bytes (width * height * 4); premultiplies.
    static ColorImage from_rgba_unmultiplied(std::uint32_t width, std::uint32_t height,
                                             const std::uint8_t* rgba);
};

enum class TextureFilter : std::uint8_t { linear, nearest };

struct TextureOptions {
    TextureFilter magnification = TextureFilter::linear;
    TextureFilter minification = TextureFilter::linear;
    friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// A change to one texture: the whole image (pos empty) or a patch at pos.
struct ImageDelta {
    ColorImage image;
    TextureOptions options;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pos;
};

// The texture changes of one GUI pass, to be applied before (set) and
// after (free) drawing its primitives.
struct TexturesDelta {
    std::vector<std::pair<TextureId, ImageDelta>> set;
    std::vector<TextureId> free;
};

class GuiContext;

// Shared ownership of a loaded texture: the texture is freed (queued in the
// owning context's next texture delta) when the last handle goes.
// [main-thread]
class TextureHandle {
public:
    TextureHandle() = default;
    TextureId id() const;
    std::pair<std::uint32_t, std::uint32_t> size() const;
    explicit operator bool() const { return static_cast<bool>(state_); }

    struct State;  // implementation detail
    explicit TextureHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

}  // namespace quelm_gui
