// The asset generator is deterministic: two fresh runs write the same
// bytes, and those are the bytes embedded in the library by the build.

#include <velmora-gui/textures.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the asset generator executable twice, each time into a directory of its own, then compares
// the listed PNG files byte for byte: first run against second run, and first run against the copy
// embedded in the library. A file that cannot be opened reads as an empty vector, so missing
// output has to be caught by a check for emptiness. The directories are removed only when the loop
// reaches its end; an early stop leaves them on disk.
std::vector<std::uint8_t> read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path run_generator(const std::string& tag) {
    auto dir = std::filesystem::temp_directory_path() /
               ("velmora_art_" + tag + "_" + std::to_string(::getpid()));
    // A leftover directory with the same tag and process id could pass an old file off as fresh
    // output.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string fonts = VELMORA_FONTS_DIR;
    const std::string cmd = std::string("'") + VELMORA_ART_EXE + "' '" + dir.string() + "' '" +
                            fonts + "/RobotoCondensed-Bold.ttf' '" + fonts +
                            "/RobotoCondensed-Regular.ttf'";
    // A failed run does not stop the test here; the path is still returned and the reads that
    // follow show what is missing.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dir;
}

TEST(AssetGenerator, WritesTheSameBytesOnEveryRunAsTheBuildEmbedded) {
    using velmora_gui::EmbeddedImage;
    const std::pair<EmbeddedImage, const char*> files[] = {
        {EmbeddedImage::pot_l1, "pot_l1.png"},
        {EmbeddedImage::pot_l2, "pot_l2.png"},
        {EmbeddedImage::pot_l3, "pot_l3.png"},
        {EmbeddedImage::pot_l4, "pot_l4.png"},
        {EmbeddedImage::pot_l5, "pot_l5.png"},
        {EmbeddedImage::pot_l8, "pot_l8.png"},
        {EmbeddedImage::toggle_top, "toggle_top.png"},
        {EmbeddedImage::toggle_middle, "toggle_middle.png"},
        {EmbeddedImage::toggle_bottom, "toggle_bottom.png"},
        {EmbeddedImage::rotating_layer_a, "rotating_a.png"},
        {EmbeddedImage::rotating_layer_b, "rotating_b.png"},
        {EmbeddedImage::panel_background, "panel_background.png"},
    };
    const auto first = run_generator("a");
    const auto second = run_generator("b");
    for (const auto& [image, name] : files) {
        SCOPED_TRACE(name);
        const auto a = read(first / name);
        const auto b = read(second / name);
        // Without this check two missing files would compare equal, as both read as empty.
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b);
        const auto embedded = velmora_gui::embedded_png(image);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), embedded.begin(), embedded.end()));
    }
    std::filesystem::remove_all(first);
    std::filesystem::remove_all(second);
}

}  // namespace
