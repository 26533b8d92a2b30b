// Preset library on real folders: listing from factory, user and pack
// folders, hostile trees (FIFOs, link loops, oversized files), UUID
// assignment, lookups, saving, and saves that fail half-way.

#include <quelm-utils/console_text.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_io.hpp>
#include <quelm-utils/preset_library.hpp>
#include <quelm-utils/state_blob.hpp>

#include <gtest/gtest.h>

#include "file_size_limit.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quelm_utils;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t k_hash = 0x923ADC82434FB593ull;  // FNV-1a 64 of "com.velmora.gyrastel"

// Owns a fresh folder for one test and deletes it with all its content at the end of its scope.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X in place, so the template has to be a writable string, not a
        // literal.
        std::string templ = (fs::temp_directory_path() / "quelm-presets-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        root_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form is used because an exception leaving a destructor would end the
        // process. Links are removed as links, so whatever they point to outside the folder stays.
        fs::remove_all(root_, ec);
    }
    const fs::path& path() const { return root_; }

private:
    fs::path root_;
};

Bytes preset_bytes(const PresetMeta& meta, std::uint64_t hash = k_hash,
                   std::vector<std::uint32_t> ids = {0xB4E548},
                   std::vector<double> values = {-30.0}, Bytes extra = {}) {
    return encode_preset_file(meta, StateBlob::encode(hash, ids, values, extra, {}));
}

void write_file(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const fs::path& path) {
    // A file that cannot be opened reads as empty bytes, not as an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty uuid or category leads to no header line, which is how tests make presets that lack
// them.
PresetMeta meta_of(std::string name, std::string uuid = {}, std::string category = {}) {
    PresetMeta meta;
    meta.name = std::move(name);
    meta.uuid = std::move(uuid);
    meta.category = std::move(category);
    return meta;
}

PresetLibrary make_library(std::optional<fs::path> user, std::optional<fs::path> factory) {
    PresetLibrary library = PresetLibrary("Velmora", "Gyrastel", k_hash, "velmora/gyrastel")
                                .with_extension("velmorapreset");
    library.set_user_dir(std::move(user));
    library.set_factory_dir(std::move(factory));
    return library;
}

using Row = std::tuple<PresetSource, std::string, std::string>;  // source, category or "-", name

// Reduces entries to the fields that decide the order, with "-" for a missing category so that it
// shows up in a failure message.
std::vector<Row> rows(const std::vector<PresetEntry>& listing) {
    std::vector<Row> out;
    for (const auto& e : listing) out.emplace_back(e.source, e.category.value_or("-"), e.name);
    return out;
}

using quelm_utils_test::FileSizeLimit;

// Members are initialised in the order they are declared, so tmp must come first and library last.
// googletest builds a new fixture for each test, so no files carry over from one to the next.
class PresetLibraryTest : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path user = tmp.path() / "user" / "velmora" / "gyrastel";
    fs::path factory = tmp.path() / "factory";
    PresetLibrary library = make_library(user, factory);
};

TEST_F(PresetLibraryTest, ListsAllFoldersMergedAndSorted) {
    write_file(factory / "zeta.velmorapreset", preset_bytes(meta_of("Zeta", "f-1")));
    write_file(factory / "alpha.velmorapreset", preset_bytes(meta_of("alpha", "f-2", "Bass")));
    write_file(factory / "beta.velmorapreset", preset_bytes(meta_of("Beta", "f-3", "Bass")));
    write_file(factory / "Keys" / "x.velmorapreset", preset_bytes(meta_of("Keys One", "f-4")));
    write_file(factory / "Bass" / "deep" / "sub.velmorapreset",
               preset_bytes(meta_of("Sub", "f-5")));
    write_file(user / "lead.velmorapreset", preset_bytes(meta_of("Lead", "u-1")));
    write_file(user / "pad.velmorapreset", preset_bytes(meta_of("Pad", "u-2", "Atmos")));
    write_file(user / "Drums" / "kick.velmorapreset", preset_bytes(meta_of("kick", "u-3")));
    write_file(user / "packs" / "p0.velmorapreset", preset_bytes(meta_of("P0", "p-1")));
    write_file(user / "packs" / "Vintage" / "v1.velmorapreset", preset_bytes(meta_of("V1", "p-2")));
    write_file(user / "packs" / "Vintage" / "v2.velmorapreset",
               preset_bytes(meta_of("V2", "p-3", "Warm")));

    const auto listing = library.list();
    const std::vector<Row> expected = {
        {PresetSource::Factory, "-", "Zeta"},
        {PresetSource::Factory, "Bass", "Beta"},  // upper case before lower case
        {PresetSource::Factory, "Bass", "alpha"},
        {PresetSource::Factory, "Keys", "Keys One"},
        {PresetSource::Factory, "deep", "Sub"},
        {PresetSource::User, "-", "Lead"},
        {PresetSource::User, "Atmos", "Pad"},
        {PresetSource::User, "Drums", "kick"},
        {PresetSource::Pack, "Vintage", "V1"},
        {PresetSource::Pack, "Warm", "V2"},
        {PresetSource::Pack, "packs", "P0"},
    };
    EXPECT_EQ(rows(listing), expected);
    EXPECT_EQ(listing[5].uri, "quelm-preset://Velmora/Gyrastel/u-1");
    EXPECT_EQ(listing[5].path, user / "lead.velmorapreset");
    EXPECT_EQ(label(PresetSource::Factory), "factory");
    EXPECT_EQ(label(PresetSource::User), "user");
    EXPECT_EQ(label(PresetSource::Pack), "pack");
}

TEST_F(PresetLibraryTest, HeaderFieldsReachTheEntry) {
    PresetMeta meta = meta_of("Full", "u-9", "Cat");
    meta.author = "Ana";
    meta.tags = {"warm", "bus"};
    meta.is_default = true;
    write_file(user / "full.velmorapreset", preset_bytes(meta));
    write_file(user / "bare.velmorapreset", preset_bytes(meta_of("", "u-8")));
    const auto listing = library.list();
    ASSERT_EQ(listing.size(), 2u);
    // The preset without a category sorts ahead of the one in Cat, although its file was written
    // second.
    const PresetEntry& bare = listing[0];
    EXPECT_EQ(bare.name, "");  // no fallback to the file name
    // Fields missing from the header stay unset instead of becoming empty texts.
    EXPECT_FALSE(bare.category || bare.author || bare.comment);
    const PresetEntry& full = listing[1];
    EXPECT_EQ(full.author, "Ana");
    EXPECT_FALSE(full.comment.has_value());
    EXPECT_EQ(full.tags, (std::vector<std::string>{"warm", "bus"}));
    EXPECT_TRUE(full.is_default);
}

TEST_F(PresetLibraryTest, RepeatedUuidsListOnceUserFirst) {
    write_file(factory / "a.velmorapreset", preset_bytes(meta_of("Factory Copy", "same")));
    write_file(user / "a.velmorapreset", preset_bytes(meta_of("User Copy", "same")));
    write_file(factory / "b.velmorapreset", preset_bytes(meta_of("Pack Loser", "packed")));
    write_file(user / "packs" / "b.velmorapreset", preset_bytes(meta_of("Pack Copy", "packed")));
    write_file(factory / "c.velmorapreset", preset_bytes(meta_of("No Id 1")));
    write_file(factory / "d.velmorapreset", preset_bytes(meta_of("No Id 2")));
    const Bytes factory_before = read_file(factory / "c.velmorapreset");

    const std::vector<Row> expected = {
        {PresetSource::Factory, "-", "No Id 1"},
        {PresetSource::Factory, "-", "No Id 2"},
        {PresetSource::User, "-", "User Copy"},
        {PresetSource::Pack, "packs", "Pack Copy"},
    };
    EXPECT_EQ(rows(library.list()), expected);
    EXPECT_EQ(read_file(factory / "c.velmorapreset"),
              factory_before);  // factory files are never rewritten
}

TEST_F(PresetLibraryTest, FilesWithoutUuidGetOneAndKeepTheirOtherLines) {
    const std::string header = "name=Old Lead\r\nx-future-key=keep me\ntags=a,,b\n";
    Bytes state =
        StateBlob::encode(k_hash, std::vector<std::uint32_t>{1}, std::vector<double>{0.5}, {}, {});
    Bytes file = {'Q', 'L', 'P', 'S', 1, 0, 0, 0, static_cast<std::uint8_t>(header.size()),
                  0,   0,   0};
    file.insert(file.end(), header.begin(), header.end());
    for (int i = 0; i < 8; ++i) file.push_back(static_cast<std::uint8_t>(state.size() >> (8 * i)));
    file.insert(file.end(), state.begin(), state.end());
    write_file(user / "old.velmorapreset", file);
    write_file(user / "packs" / "p.velmorapreset", preset_bytes(meta_of("Pack No Id")));

    const auto first = library.list();
    ASSERT_EQ(first.size(), 2u);
    for (const auto& entry : first) {
        EXPECT_EQ(entry.uuid.size(), 36u) << entry.name;
        EXPECT_EQ(entry.uri, "quelm-preset://Velmora/Gyrastel/" + entry.uuid);
        EXPECT_EQ(decode_preset_file(read_file(entry.path))->meta.uuid, entry.uuid);
    }
    const std::string expected_header = "uuid=" + first[0].uuid + "\n" + header;
    const Bytes on_disk = read_file(user / "old.velmorapreset");
    const auto decoded = decode_preset_file(on_disk);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(
        std::string(on_disk.begin() + 12,
                    on_disk.begin() + 12 + static_cast<std::ptrdiff_t>(expected_header.size())),
        expected_header);
    EXPECT_EQ(decoded->state, state);
    // The next listing finds the same UUIDs: nothing is rewritten again.
    const auto second = library.list();
    EXPECT_EQ(second[0].uuid, first[0].uuid);
    EXPECT_EQ(second[1].uuid, first[1].uuid);
}

TEST_F(PresetLibraryTest, ReadOnlyAndLinkedFilesWithoutUuidAreListedUnchanged) {
    const fs::path read_only = user / "ro.velmorapreset";
    write_file(read_only, preset_bytes(meta_of("Read Only")));
    ::chmod(read_only.c_str(), 0444);
    // The real file lies outside the user folder and is reached only through a link, so writing a
    // UUID would change a file that the folder does not own.
    const fs::path elsewhere = tmp.path() / "elsewhere" / "real.velmorapreset";
    write_file(elsewhere, preset_bytes(meta_of("Linked")));
    fs::create_symlink(elsewhere, user / "linked.velmorapreset");
    const fs::path outside_pack = tmp.path() / "installed-pack" / "ext.velmorapreset";
    write_file(outside_pack, preset_bytes(meta_of("Linked Pack")));
    fs::create_directories(user / "packs");
    // Here the folder is the link and the file inside is an ordinary one, so checking only the
    // file itself for being a link would miss this case.
    fs::create_symlink(outside_pack.parent_path(), user / "packs" / "Installed");
    const Bytes ro_before = read_file(read_only);
    const Bytes linked_before = read_file(elsewhere);
    const Bytes pack_before = read_file(outside_pack);

    const auto listing = library.list();
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[2].source, PresetSource::Pack);
    // The category is the link's name, not installed-pack, the name of the folder behind it.
    EXPECT_EQ(listing[2].category, "Installed");
    EXPECT_EQ(read_file(outside_pack), pack_before);
    // An empty UUID shows that none was made up for a file that could not keep it; a made-up one
    // would differ at the next listing.
    for (const auto& entry : listing) EXPECT_EQ(entry.uuid, "") << entry.name;
    EXPECT_EQ(read_file(read_only), ro_before);
    EXPECT_EQ(read_file(elsewhere), linked_before);
    // Replacing the file by a rename would have left a regular file in the link's place.
    EXPECT_TRUE(fs::is_symlink(user / "linked.velmorapreset"));
}

TEST_F(PresetLibraryTest, FileNameAndContentRules) {
    write_file(user / "caps.VELMORAPRESET", preset_bytes(meta_of("Caps", "1")));
    write_file(user / "default.QuelmPreset", preset_bytes(meta_of("Default Ext", "2")));
    write_file(user / ".velmorapreset", preset_bytes(meta_of("Dot Only", "3")));
    write_file(user / "other.fxp", preset_bytes(meta_of("Other Ext", "4")));
    write_file(user / "velmorapreset", preset_bytes(meta_of("No Dot", "5")));
    write_file(user / "trailing.", preset_bytes(meta_of("Trailing Dot", "6")));
    write_file(user / "foreign.velmorapreset", preset_bytes(meta_of("Foreign", "7"), 0x1234));
    write_file(user / "garbage.velmorapreset", Bytes{'Q', 'L', 'P', 'S', 1, 0, 0});
    write_file(user / "bare-state.velmorapreset", StateBlob::encode(k_hash, {}, {}, {}, {}));
    write_file(user / "bad-state.velmorapreset",
               encode_preset_file(meta_of("Bad State", "8"), Bytes{'O', 'A', 'S', 'T'}));
    write_file(user / "a..velmorapreset", preset_bytes(meta_of("Double Dot", "9")));
    write_file(user / "Folder.velmorapreset" / "inside.velmorapreset",
               preset_bytes(meta_of("Inside", "10")));
    write_file(user / "bad-ext.velmora\xFF", preset_bytes(meta_of("Bad Ext", "11")));

    const std::vector<Row> expected = {
        {PresetSource::User, "-", "Caps"},
        {PresetSource::User, "-", "Default Ext"},
        {PresetSource::User, "-", "Double Dot"},
        {PresetSource::User, "Folder.velmorapreset", "Inside"},
    };
    EXPECT_EQ(rows(library.list()), expected);
}

TEST_F(PresetLibraryTest, SixFolderLevelsDeepAreFoundSevenAreNot) {
    fs::path six = user;
    // Builds d1/d2/d3/d4/d5/d6 below the user folder. A file in d6 is the deepest one found, and
    // d7 is not entered.
    for (int i = 1; i <= 6; ++i) six /= "d" + std::to_string(i);
    write_file(six / "six.velmorapreset", preset_bytes(meta_of("Six", "6")));
    write_file(six / "d7" / "seven.velmorapreset", preset_bytes(meta_of("Seven", "7")));
    const std::vector<Row> expected = {{PresetSource::User, "d6", "Six"}};
    EXPECT_EQ(rows(library.list()), expected);
}

TEST_F(PresetLibraryTest, HostileTreeNeitherHangsNorRepeats) {
    write_file(user / "good.velmorapreset", preset_bytes(meta_of("Good", "g")));
    ASSERT_EQ(::mkfifo((user / "fifo.velmorapreset").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", user / "zero.velmorapreset");
    fs::create_symlink(".", user / "loop");       // link back to the folder itself
    fs::create_symlink("..", user / "Drums-up");  // link to the parent
    fs::create_symlink("b.velmorapreset", user / "a.velmorapreset");  // two links to each other
    fs::create_symlink("a.velmorapreset", user / "b.velmorapreset");
    fs::create_directories(user / "twin");
    write_file(user / "twin" / "t.velmorapreset", preset_bytes(meta_of("Twin", "t")));
    fs::create_symlink("twin", user / "twin-link");  // one folder reached twice
    // A valid preset that is larger than any preset should be.
    write_file(user / "huge.velmorapreset", preset_bytes(meta_of("Huge", "h"), k_hash, {1}, {0.0},
                                                         Bytes(k_max_preset_file_size, 0)));

    // A read that blocked on the FIFO or the device would hang here; the
    // test's time limit then fails it.
    const std::vector<Row> expected = {{PresetSource::User, "-", "Good"},
                                       {PresetSource::User, "twin", "Twin"}};
    EXPECT_EQ(rows(library.list()), expected);
    EXPECT_EQ(read_preset_bytes(user / "fifo.velmorapreset").error(), std::errc::invalid_argument);
    EXPECT_EQ(read_preset_bytes(user / "zero.velmorapreset").error(), std::errc::invalid_argument);
    EXPECT_EQ(read_preset_bytes(user / "huge.velmorapreset").error(), std::errc::file_too_large);
    EXPECT_EQ(read_preset_bytes(user).error(), std::errc::is_a_directory);
    EXPECT_EQ(read_preset_bytes(user / "missing").error(), std::errc::no_such_file_or_directory);
}

TEST_F(PresetLibraryTest, FindByUriUuidOrName) {
    write_file(factory / "dup.velmorapreset", preset_bytes(meta_of("Dup", "f-dup")));
    write_file(user / "dup.velmorapreset", preset_bytes(meta_of("Dup", "u-dup")));
    write_file(user / "lead.velmorapreset", preset_bytes(meta_of("Lead", "u-lead")));
    const fs::path no_id = factory / "noid.velmorapreset";
    write_file(no_id, preset_bytes(meta_of("No Id")));

    // For uuid, nullopt means nothing may be found, while an empty string means the entry is found
    // but has no UUID.
    const struct {
        const char* what;
        std::string reference;
        std::optional<std::string> uuid;
    } cases[] = {
        {"URI", "quelm-preset://Velmora/Gyrastel/u-lead", "u-lead"},
        {"bare UUID", "u-lead", "u-lead"},
        {"name", "Lead", "u-lead"},
        {"same name: first in listing order", "Dup", "f-dup"},
        {"URI of another vendor", "quelm-preset://Other/Gyrastel/u-lead", std::nullopt},
        {"URI of another plugin", "quelm-preset://Velmora/Other/u-lead", std::nullopt},
        {"empty reference", "", std::nullopt},
        {"unknown", "Nothing", std::nullopt},
        {"URI of a preset without UUID", "quelm-preset://Velmora/Gyrastel/", std::nullopt},
        {"name of a preset without UUID", "No Id", ""},
    };
    for (const auto& c : cases) {
        const auto found = library.find(c.reference);
        ASSERT_EQ(found.has_value(), c.uuid.has_value()) << c.what;
        if (found) {
            EXPECT_EQ(found->uuid, *c.uuid) << c.what;
        }
    }
    // An empty UUID cannot tell entries apart, so the path proves that the right file was found.
    EXPECT_EQ(library.find("No Id")->path, no_id);
}

TEST_F(PresetLibraryTest, ReadPresetState) {
    write_file(user / "ok.velmorapreset",
               preset_bytes(meta_of("Ok", "1"), k_hash, {7, 8}, {1.5, -2.0}, {9}));
    write_file(user / "foreign.velmorapreset", preset_bytes(meta_of("Foreign", "2"), 0x99));
    write_file(user / "text.velmorapreset", Bytes{'h', 'i'});
    const auto state = library.read_preset_state(user / "ok.velmorapreset");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->params, (std::vector<std::pair<std::uint32_t, double>>{{7, 1.5}, {8, -2.0}}));
    EXPECT_EQ(state->extra, Bytes{9});
    EXPECT_FALSE(library.read_preset_state(user / "foreign.velmorapreset").has_value());
    EXPECT_FALSE(library.read_preset_state(user / "text.velmorapreset").has_value());
    EXPECT_FALSE(library.read_preset_state(user / "missing.velmorapreset").has_value());
}

const std::vector<std::pair<std::uint32_t, double>> k_values = {{0xB4E548, -12.0}, {0xFE2ECF, 0.5}};

TEST_F(PresetLibraryTest, SaveNewPresetIntoItsCategoryFolder) {
    PresetMeta meta = meta_of("My Lead", "", "Synth/Keys");
    meta.author = "Ana";
    const auto saved = library.save_user_preset(meta, k_values, {});
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
    EXPECT_EQ(saved->path, user / "Synth-Keys" / "My Lead.velmorapreset");
    EXPECT_EQ(saved->source, PresetSource::User);
    EXPECT_EQ(saved->category, "Synth/Keys");  // the header keeps the text unchanged
    EXPECT_EQ(saved->uuid.size(), 36u);
    EXPECT_EQ(saved->author, "Ana");
    const auto state = library.read_preset_state(saved->path);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->params, k_values);
    EXPECT_FALSE(state->extra.has_value());
    EXPECT_EQ(library.find(saved->uri)->path, saved->path);
    // No temporary file is left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(saved->path.parent_path()), fs::directory_iterator()),
        1);
}

TEST_F(PresetLibraryTest, SaveOverExistingUserPresetKeepsUuidAndFile) {
    const fs::path odd_name = user / "Bass" / "renamed-by-hand.velmorapreset";
    PresetMeta old_meta = meta_of("Sub", "keep-this-uuid", "Bass");
    old_meta.author = "Old Author";
    old_meta.tags = {"x"};
    write_file(odd_name, preset_bytes(old_meta));
    write_file(factory / "init.velmorapreset", preset_bytes(meta_of("Init", "factory-init")));
    const Bytes factory_before = read_file(factory / "init.velmorapreset");

    const auto over = library.save_user_preset(meta_of("Sub", "", "Bass"), k_values,
                                               std::vector<std::uint8_t>{1, 2});
    ASSERT_TRUE(over.has_value()) << over.error().message();
    EXPECT_EQ(over->uuid, "keep-this-uuid");
    EXPECT_EQ(over->path, odd_name);
    EXPECT_FALSE(over->author.has_value());  // the header is exactly the meta given
    EXPECT_TRUE(over->tags.empty());
    EXPECT_EQ(library.read_preset_state(odd_name)->extra, (Bytes{1, 2}));

    // Same name, other category: a new preset.
    const auto other = library.save_user_preset(meta_of("Sub", "", "Lead"), k_values, {});
    ASSERT_TRUE(other.has_value());
    EXPECT_NE(other->uuid, "keep-this-uuid");
    EXPECT_EQ(other->path, user / "Lead" / "Sub.velmorapreset");

    // The name of a factory preset only: a new user file, the factory file
    // untouched.
    const auto init = library.save_user_preset(meta_of("Init"), k_values, {});
    ASSERT_TRUE(init.has_value());
    EXPECT_EQ(init->path, user / "Init.velmorapreset");
    EXPECT_NE(init->uuid, "factory-init");
    EXPECT_EQ(read_file(factory / "init.velmorapreset"), factory_before);
}

TEST_F(PresetLibraryTest, SaveNamesStayInsideTheUserFolder) {
    const struct {
        const char* what;
        std::string name;
        std::string category;
        std::optional<fs::path> path;  // nothing: EmptyName
    } cases[] = {
        {"dots only", "...", "", std::nullopt},
        {"slashes only", "///", "", std::nullopt},
        {"empty", "", "", std::nullopt},
        {"parent steps in the name", "../../evil", "", user / "evil.velmorapreset"},
        {"parent steps in the category", "Fine", "../../outside",
         user / "outside" / "Fine.velmorapreset"},
        {"separators and controls", "a\\b:c\t", "x/y", user / "x-y" / "a-b-c.velmorapreset"},
        {"name near the file-name limit", std::string(240, 'n'), "",
         user / (std::string(240, 'n') + ".velmorapreset")},
    };
    for (const auto& c : cases) {
        const auto saved = library.save_user_preset(meta_of(c.name, "", c.category), k_values, {});
        if (!c.path) {
            ASSERT_FALSE(saved.has_value()) << c.what;
            EXPECT_EQ(saved.error().kind, PresetErrorKind::EmptyName) << c.what;
            EXPECT_EQ(saved.error().message(), "preset name is empty");
            continue;
        }
        ASSERT_TRUE(saved.has_value()) << c.what;
        EXPECT_EQ(saved->path, *c.path) << c.what;
        EXPECT_EQ(saved->name, c.name) << c.what;
    }
    // Nothing was written outside the user folder.
    EXPECT_FALSE(fs::exists(tmp.path() / "user" / "evil.velmorapreset"));
    EXPECT_FALSE(fs::exists(tmp.path() / "user" / "outside"));
}

TEST_F(PresetLibraryTest, FailedWriteLeavesNoPartialFile) {
    const auto first = library.save_user_preset(meta_of("Keep"), k_values, {});
    ASSERT_TRUE(first.has_value());
    const Bytes before = read_file(first->path);
    std::vector<std::pair<std::uint32_t, double>> many;
    for (std::uint32_t i = 0; i < 132; ++i) many.emplace_back(i, 1.0);

    for (const char* name : {"Keep", "Brand New"}) {
        std::optional<Result<PresetEntry, PresetError>> saved;
        {
            const FileSizeLimit limit(64);
            saved.emplace(library.save_user_preset(meta_of(name), many, {}));
        }
        ASSERT_FALSE(saved->has_value()) << name;
        EXPECT_EQ(saved->error().kind, PresetErrorKind::Io) << name;
        EXPECT_EQ(saved->error().io, std::errc::file_too_large) << name;
    }
    EXPECT_EQ(read_file(first->path), before);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(user))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Keep.velmorapreset"});
    EXPECT_EQ(
        PresetError(PresetErrorKind::Io, std::make_error_code(std::errc::file_too_large)).message(),
        "preset io: File too large");
}

TEST_F(PresetLibraryTest, NamesAndFoldersFromFilesReachTheConsoleEscaped) {
    // A crafted pack: its header name and its folder name carry terminal
    // escape sequences (set the window title, clear the screen).
    write_file(user / "packs" / "Evil\x1b[2J" / "p.velmorapreset",
               preset_bytes(meta_of("Nice\x1b]0;owned\x07", "evil")));
    const auto listing = library.list();
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].name, "Nice\x1b]0;owned\x07");  // the entry keeps the text as stored
    // Each control character becomes its hex value in braces without leading zeros: ESC is 1b and
    // BEL is 7. The printable rest of the sequence stays, since it does nothing without the ESC.
    EXPECT_EQ(escape_for_console(listing[0].name), "Nice\\u{1b}]0;owned\\u{7}");
    EXPECT_EQ(escape_for_console(*listing[0].category), "Evil\\u{1b}[2J");
    // Quoting escapes in the same way and adds the double quotes.
    EXPECT_EQ(quote_text(listing[0].name), "\"Nice\\u{1b}]0;owned\\u{7}\"");
}

TEST(ReplaceFile, KeepsModeAndLeavesOnlyTheTarget) {
    TempDir tmp;
    const fs::path target = tmp.path() / "p.velmorapreset";
    write_file(target, Bytes{1, 2, 3});
    ::chmod(target.c_str(), 0640);
    EXPECT_FALSE(replace_file(target, Bytes{4, 5}));
    EXPECT_EQ(read_file(target), (Bytes{4, 5}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
    // A missing folder fails without creating anything.
    EXPECT_EQ(replace_file(tmp.path() / "missing" / "x.velmorapreset", Bytes{1}),
              std::errc::no_such_file_or_directory);
}

TEST(PresetLibraryEnv, UserFolderFollowsTheEnvironment) {
    TempDir tmp;
    const std::optional<std::string> old_xdg =
        std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME"))
                                     : std::nullopt;
    const std::optional<std::string> old_home =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    const fs::path factory = tmp.path() / "factory";
    write_file(factory / "f.velmorapreset", preset_bytes(meta_of("Factory One", "f")));

    ::setenv("XDG_DATA_HOME", tmp.path().c_str(), 1);
    PresetLibrary with_dir("Velmora", "Gyrastel", k_hash, "velmora/gyrastel");
    EXPECT_EQ(with_dir.user_dir(), tmp.path() / "velmora" / "gyrastel");
    EXPECT_EQ(with_dir.extension(), "quelmpreset");
    EXPECT_EQ(with_dir.with_extension("zip").extension(), "quelmpreset");  // refused: unchanged
    EXPECT_EQ(with_dir.with_extension(".velmorapreset").extension(), "velmorapreset");

    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "relative/home", 1);
    PresetLibrary without = PresetLibrary("Velmora", "Gyrastel", k_hash, "velmora/gyrastel")
                                .with_extension("velmorapreset");
    without.set_factory_dir(factory);
    EXPECT_FALSE(without.user_dir().has_value());
    EXPECT_EQ(rows(without.list()),
              (std::vector<Row>{{PresetSource::Factory, "-", "Factory One"}}));
    const auto saved = without.save_user_preset(meta_of("X"), k_values, {});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, PresetErrorKind::NoUserDir);
    EXPECT_EQ(saved.error().message(), "user preset directory could not be resolved");

    if (old_xdg) ::setenv("XDG_DATA_HOME", old_xdg->c_str(), 1);
    if (old_home)
        ::setenv("HOME", old_home->c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(FindUserPreset, MatchesUserSourceNameAndCategory) {
    // The factory and pack entries share the name A and come first, so a search by name alone
    // would return the wrong one.
    std::vector<PresetEntry> listing(4);
    listing[0] = {.uuid = "f", .name = "A", .source = PresetSource::Factory};
    listing[1] = {.uuid = "p", .name = "A", .source = PresetSource::Pack};
    listing[2] = {.uuid = "c", .name = "A", .category = "Cat", .source = PresetSource::User};
    listing[3] = {.uuid = "u", .name = "A", .source = PresetSource::User};
    // An empty category matches only the entry without one, so the entry in Cat ahead of it is
    // passed over.
    EXPECT_EQ(find_user_preset(listing, "A", "")->uuid, "u");
    EXPECT_EQ(find_user_preset(listing, "A", "Cat")->uuid, "c");
    // Names are compared with their letter case.
    EXPECT_EQ(find_user_preset(listing, "a", ""), nullptr);
    EXPECT_EQ(find_user_preset(listing, "A", "Other"), nullptr);
}

}  // namespace
