// The launch preset actions over real preset folders in a temporary folder
// and the effect's real parameter set.

#include <quelm-standalone/preset_actions.hpp>

#include <gtest/gtest.h>

#include "preset_test_files.hpp"

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/fnv1a.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_library.hpp>
#include <quelm-utils/preset_names.hpp>
#include <quelm-utils/state_blob.hpp>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quelm_standalone {
namespace {

namespace fs = std::filesystem;

using preset_test::identity;
using preset_test::k_hash;
using preset_test::write_file;

// The rewind is needed twice over: the writer leaves the position at the end, and C demands a
// repositioning or flush between writing to a stream and reading from it.
std::string read_all(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

struct Pair {
    std::uint32_t id;
    double value;
};

// Splits the pairs into two parallel lists, where entry i of one belongs to entry i of the other.
// Passing another hash, such as k_hash + 1, makes a well-formed state that belongs to a different
// plugin.
std::vector<std::uint8_t> state_bytes(const std::vector<Pair>& pairs, std::uint64_t hash = k_hash,
                                      const std::vector<std::uint8_t>& extra = {}) {
    std::vector<std::uint32_t> ids;
    std::vector<double> values;
    for (const Pair& p : pairs) {
        ids.push_back(p.id);
        values.push_back(p.value);
    }
    return quelm_utils::StateBlob::encode(hash, ids, values, extra, {});
}

// The state inside carries the default hash, so tests that need a preset of another plugin call
// encode_preset_file themselves.
std::vector<std::uint8_t> preset_bytes(const std::string& uuid, const std::string& name,
                                       const std::string& category,
                                       const std::vector<Pair>& pairs) {
    quelm_utils::PresetMeta meta;
    meta.uuid = uuid;
    meta.name = name;
    meta.category = category;
    return quelm_utils::encode_preset_file(meta, state_bytes(pairs));
}

// A temporary folder with the data home pointed into it, removed afterwards.
class PresetActions : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "io-presets-XXXXXX").string();
        // mkdtemp writes the real name over the six X characters, so the pattern has to be a
        // modifiable string and is used as the root afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        factory_ = root_ / "factory";
        fs::create_directories(factory_);
        data_home_ = root_ / "data";
        // Just a path at this point. Tests write files below it, and into subfolders, without
        // creating them first, so they rely on write_file to make the parent folders.
        user_ = data_home_ / "velmora" / "gyrastel";
        // Read before the variables are overwritten below; nullopt records that a variable was not
        // set at all.
        saved_xdg_ = env("XDG_DATA_HOME");
        saved_home_ = env("HOME");
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        restore("XDG_DATA_HOME", saved_xdg_);
        restore("HOME", saved_home_);
        std::error_code ec;
        // root_ stays empty if no temporary folder was made, and then nothing may be removed. The
        // error code overload keeps a failed removal from throwing.
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // Copies the text, because the pointer from getenv may become invalid once setenv changes the
    // variable.
    static std::optional<std::string> env(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    // An empty optional unsets the variable, while an empty string sets it to empty.
    // EmptyListingNotices uses this to arrange both situations, not just to put old values back.
    static void restore(const char* name, const std::optional<std::string>& v) {
        if (v)
            ::setenv(name, v->c_str(), 1);
        else
            ::unsetenv(name);
    }

    struct Listing {
        std::string out;
        std::string err;
    };
    // Both streams must be read before they are closed, since closing a tmpfile deletes it.
    Listing list(const std::optional<fs::path>& dir) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        list_presets(identity(), dir, out, err);
        Listing l{read_all(out), read_all(err)};
        std::fclose(out);
        std::fclose(err);
        return l;
    }

    // The target works on the fixture's own params_, so tests see its effect through threshold()
    // and ratio(), and it must not outlive the fixture. The hook copies the bytes because a span
    // doesn't own them.
    PresetTarget target() {
        return PresetTarget{params_, [this](std::span<const std::uint8_t> extra) {
                                extra_calls_.emplace_back(extra.begin(), extra.end());
                                return true;
                            }};
    }

    double threshold() const { return params_.threshold_db_l.value(); }
    double ratio() const { return params_.ratio_pct_l.value(); }
    std::uint32_t threshold_id() const { return params_.threshold_db_l.info().id; }
    std::uint32_t ratio_id() const { return params_.ratio_pct_l.info().id; }

    fs::path root_, factory_, data_home_, user_;
    std::optional<std::string> saved_xdg_, saved_home_;
    gyrastel::GyrastelParams params_;
    // One entry for each call of the hook, so its size is also the number of calls.
    std::vector<std::vector<std::uint8_t>> extra_calls_;
};

TEST_F(PresetActions, ListingFormatSortingAndEscaping) {
    const std::vector<Pair> none;
    write_file(factory_ / "init.velmorapreset", preset_bytes("f-1", "Init", "", none));
    write_file(factory_ / "keys" / "bright.velmorapreset",
               preset_bytes("f-2", "Bright", "Keys", none));
    // With no category in the file, the subfolder name stands in, so Kick is listed under Drums.
    // The Bright preset above shows that a category in the file wins over its folder, keys.
    write_file(factory_ / "Drums" / "kick.velmorapreset", preset_bytes("f-3", "Kick", "", none));
    write_file(factory_ / "long.velmorapreset",
               preset_bytes("f-4", "Long", "A category that is long", none));
    write_file(user_ / "abc.velmorapreset", preset_bytes("u-1", "Abc", "Bass", none));
    write_file(user_ / "red.velmorapreset", preset_bytes("u-2", "\x1b[31mRed", "Bass", none));
    write_file(user_ / "zed.velmorapreset", preset_bytes("u-3", "Zed", "", none));
    write_file(user_ / "lead.velmorapreset", preset_bytes("u-4", "Über", "Lead\tline", none));
    write_file(user_ / "packs" / "MyPack" / "p.velmorapreset",
               preset_bytes("p-1", "Pad", "Pads", none));
    // Not presets of this plugin, or not presets at all: never listed.
    write_file(user_ / "other.velmorapreset",
               quelm_utils::encode_preset_file({}, state_bytes(none, k_hash + 1)));
    write_file(user_ / "notes.txt", {'h', 'i'});

    const Listing l = list(factory_);
    // Files that don't belong in the list are skipped without a word.
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(l.out,
              "factory  -              Init\n"
              "factory  A category that is long Long\n"
              "factory  Drums          Kick\n"
              "factory  Keys           Bright\n"
              "user     -              Zed\n"
              "user     Bass           \\u{1b}[31mRed\n"  // ESC sorts before 'A'
              "user     Bass           Abc\n"
              "user     Lead\\u{9}line  Über\n"
              "pack     Pads           Pad\n");
}

TEST_F(PresetActions, UuidLessUserPresetsGetOneWhenListed) {
    write_file(user_ / "a.velmorapreset", preset_bytes("", "Anon", "", {}));
    const Listing l = list(std::nullopt);
    EXPECT_EQ(l.out, "user     -              Anon\n");
    // Looks the preset up in a newly opened library and expects a UUID there, although the file
    // was written with an empty one.
    quelm_utils::PresetLibrary library = open_preset_library(identity(), std::nullopt);
    const auto entry = library.find("Anon");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->uuid.empty());
}

// The notice names the user folder the program would use: below XDG_DATA_HOME if that is an
// absolute path, otherwise below .local/share in HOME. With neither usable, the second line is
// dropped. Notices go to the error stream, and the regular output stays empty.
TEST_F(PresetActions, EmptyListingNotices) {
    struct Case {
        const char* what;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string expected_err;  // "{user}" stands for the expected user folder
    };
    const std::string xdg = data_home_.string();
    const std::string home = (root_ / "home").string();
    // clang-format off
    const Case cases[] = {
        {"data home", xdg, home, "no presets for Gyrastel\n(user presets would live in " + xdg + "/velmora/gyrastel)\n"},
        {"home only", std::nullopt, home,
         "no presets for Gyrastel\n(user presets would live in " + home + "/.local/share/velmora/gyrastel)\n"},
        {"relative data home counts as unset", std::string("rel/data"), home,
         "no presets for Gyrastel\n(user presets would live in " + home + "/.local/share/velmora/gyrastel)\n"},
        {"no user folder", std::nullopt, std::nullopt, "no presets for Gyrastel\n"},
        {"empty values count as unset", std::string(""), std::string(""), "no presets for Gyrastel\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case sets both variables again, so nothing carries over from the case before;
        // TearDown puts back the values saved in SetUp.
        restore("XDG_DATA_HOME", c.xdg);
        restore("HOME", c.home);
        // A missing folder and a file as --presets-dir: no factory folder
        // (none beside the test program either).
        for (const std::optional<fs::path>& dir :
             {std::optional<fs::path>(), std::optional<fs::path>(root_ / "missing"),
              std::optional<fs::path>(root_ / "file.txt")}) {
            write_file(root_ / "file.txt", {'x'});
            const Listing l = list(dir);
            EXPECT_EQ(l.out, "") << c.what;
            EXPECT_EQ(l.err, c.expected_err) << c.what;
        }
    }
}

TEST_F(PresetActions, FactoryFolderBesideTheProgram) {
    const auto dir = factory_preset_dir();
    // Requires a clean start: a presets folder already lying beside the test program would make
    // the checks below meaningless.
    ASSERT_FALSE(dir.has_value());
    std::array<char, 4096> exe{};
    // readlink adds no terminating zero, so the returned length n decides where the path ends.
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    ASSERT_GT(n, 0);
    const fs::path program(std::string(exe.data(), static_cast<std::size_t>(n)));
    const fs::path beside = program.parent_path() / (program.stem().string() + ".presets");
    // This folder lies outside root_, so TearDown doesn't reach it and the test removes it itself
    // at the end. Left behind, it would fail the assertion above on the next run and add a preset
    // to listings that EmptyListingNotices expects to be empty. The checks in between are EXPECT,
    // which let the test run on to the removal.
    write_file(beside / "x.velmorapreset", preset_bytes("b-1", "Beside", "", {}));
    EXPECT_EQ(factory_preset_dir(), std::optional<fs::path>(beside));
    // --presets-dir naming a missing folder falls back to it silently; an
    // existing one wins over it.
    EXPECT_EQ(list(root_ / "missing").out, "factory  -              Beside\n");
    write_file(factory_ / "y.velmorapreset", preset_bytes("f-1", "Given", "", {}));
    EXPECT_EQ(list(factory_).out, "factory  -              Given\n");
    std::error_code ec;
    fs::remove_all(beside, ec);
}

// A refused file must leave both parameters as they were, with no part applied. A good one changes
// just the parameters it holds: the preset file row sets the threshold to -18 and leaves the ratio
// at r0. Single bad values don't spoil the rest of a state: 50 is bounded to 0, and a NaN or an
// unknown id is passed over.
TEST_F(PresetActions, StateFileKinds) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool create = true;
        std::string err_prefix;  // "" = applied silently (not verbose)
        double threshold;
        double ratio;
    };
    const double t0 = threshold();
    const double r0 = ratio();
    // clang-format off
    const Case cases[] = {
        {"bare state blob", state_bytes({{threshold_id(), -12.0}, {ratio_id(), 0.5}}), true, "", -12.0, 0.5},
        {"preset file", preset_bytes("s-1", "S", "", {{threshold_id(), -18.0}}), true, "", -18.0, r0},
        {"out of range is bounded, unknown id ignored",
         state_bytes({{threshold_id(), 50.0}, {0xABCDEF, 1.0}}), true, "", 0.0, r0},
        {"not finite is ignored", state_bytes({{threshold_id(), std::nan("")}}), true, "", t0, r0},
        {"another plugin's state", state_bytes({{threshold_id(), -1.0}}, k_hash ^ 1), true,
         " doesn't look like a state file for Gyrastel (wrong magic / version / plugin ID)\n", t0, r0},
        {"preset file with another plugin's state",
         quelm_utils::encode_preset_file({}, state_bytes({{threshold_id(), -1.0}}, k_hash ^ 1)), true,
         " doesn't look like a state file for Gyrastel (wrong magic / version / plugin ID)\n", t0, r0},
        {"text file", {'h', 'e', 'l', 'l', 'o', '\n'}, true,
         " doesn't look like a state file for Gyrastel (wrong magic / version / plugin ID)\n", t0, r0},
        {"empty file", {}, true,
         " doesn't look like a state file for Gyrastel (wrong magic / version / plugin ID)\n", t0, r0},
        {"truncated blob", [&] {
             // Cuts the last 20 bytes off a valid blob, so the beginning is intact but the data
             // ends too early.
             auto b = state_bytes({{threshold_id(), -3.0}});
             b.resize(b.size() - 20);
             return b;
         }(), true, " doesn't look like a state file for Gyrastel (wrong magic / version / plugin ID)\n", t0, r0},
        {"missing file", {}, false, "failed to read state ", t0, r0},
    };
    // clang-format on
    int i = 0;
    for (const Case& c : cases) {
        // Back to the starting values, or a row that expects no change would see what an earlier
        // row loaded.
        params_.set_plain(threshold_id(), t0);
        params_.set_plain(ratio_id(), r0);
        // Each row gets its own file name. The last one, state-9.bin, is for the missing file and
        // must not exist, which a shared name would break.
        const fs::path path = root_ / ("state-" + std::to_string(i++) + ".bin");
        if (c.create) write_file(path, c.bytes);
        ::testing::internal::CaptureStderr();
        load_initial_state(target(), identity(), path, false);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The first character picks the message layout: a leading space means the path comes first
        // and the text follows, anything else means the text comes first, then the path and the
        // system's reason.
        if (c.err_prefix.empty()) {
            EXPECT_EQ(err, "") << c.what;
        } else if (c.err_prefix.front() == ' ') {
            EXPECT_EQ(err, path.string() + c.err_prefix) << c.what;
        } else {
            EXPECT_EQ(err, c.err_prefix + path.string() + ": No such file or directory\n")
                << c.what;
        }
        EXPECT_EQ(threshold(), c.threshold) << c.what;
        EXPECT_EQ(ratio(), c.ratio) << c.what;
    }

    // A folder is no state file either; verbose success names the path.
    ::testing::internal::CaptureStderr();
    load_initial_state(target(), identity(), root_, false);
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test that
    // leaves the reason after the colon open.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind(
                  "failed to read state " + root_.string() + ": ", 0),
              0u);
    const fs::path good = root_ / "good.bin";
    write_file(good, state_bytes({{threshold_id(), -6.0}}));
    ::testing::internal::CaptureStderr();
    load_initial_state(target(), identity(), good, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "loaded state from " + good.string() + "\n");
}

TEST_F(PresetActions, ExtraBytesReachTheHookOnlyWhenPresent) {
    const std::vector<std::uint8_t> extra{1, 2, 3};
    ASSERT_EQ(
        apply_state_blob(target(), k_hash, state_bytes({{threshold_id(), -9.0}}, k_hash, extra)),
        ApplyStateResult::applied);
    ASSERT_EQ(extra_calls_.size(), 1u);
    EXPECT_EQ(extra_calls_[0], extra);
    ASSERT_EQ(apply_state_blob(target(), k_hash, state_bytes({{threshold_id(), -8.0}})),
              ApplyStateResult::applied);
    // Still one call: the second state was applied but has no extra bytes, so the hook isn't run
    // with an empty span.
    EXPECT_EQ(extra_calls_.size(), 1u);
    EXPECT_EQ(apply_state_blob(target(), k_hash ^ 2, state_bytes({})), ApplyStateResult::refused);
}

// A reference may be a name, a UUID or a quelm-preset address whose vendor and plugin have to
// match. Names are compared with case and file names don't count: "warm" finds nothing, although
// warm.velmorapreset holds the preset Warm. A UUID reaches presets hidden behind a shared name:
// Twin loads -41 from the factory folder, twin-u loads -42 from the user's.
TEST_F(PresetActions, PresetByReference) {
    const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    write_file(factory_ / "warm.velmorapreset",
               preset_bytes(uuid, "Warm", "", {{threshold_id(), -20.0}}));
    // Two presets share a name: the first listed (factory before user) wins.
    write_file(factory_ / "twin.velmorapreset",
               preset_bytes("twin-f", "Twin", "", {{threshold_id(), -41.0}}));
    write_file(user_ / "twin.velmorapreset",
               preset_bytes("twin-u", "Twin", "", {{threshold_id(), -42.0}}));
    // A factory preset without UUID still loads (by its file).
    write_file(factory_ / "anon.velmorapreset",
               preset_bytes("", "Anon", "", {{threshold_id(), -33.0}}));
    write_file(user_ / "quote.velmorapreset",
               preset_bytes("q-1", "Say \"hi\"", "", {{threshold_id(), -7.0}}));

    quelm_utils::PresetLibrary library = open_preset_library(identity(), factory_);
    struct Case {
        std::string ref;
        bool loads;
        double threshold;
        std::string err;
        std::string verbose_line;
    };
    const std::string missing_err = "no preset matching \"Cold\"\n";
    // clang-format off
    const Case cases[] = {
        {"Warm", true, -20.0, "", "loaded preset \"Warm\" (factory)\n"},
        {uuid, true, -20.0, "", "loaded preset \"Warm\" (factory)\n"},
        {"quelm-preset://Velmora/Gyrastel/" + uuid, true, -20.0, "", "loaded preset \"Warm\" (factory)\n"},
        {"quelm-preset://Other/Gyrastel/" + uuid, false, 0.0, "no preset matching \"quelm-preset://Other/Gyrastel/" + uuid + "\"\n", ""},
        {"Twin", true, -41.0, "", "loaded preset \"Twin\" (factory)\n"},
        {"twin-u", true, -42.0, "", "loaded preset \"Twin\" (user)\n"},
        {"Anon", true, -33.0, "", "loaded preset \"Anon\" (factory)\n"},
        {"Say \"hi\"", true, -7.0, "", "loaded preset \"Say \"hi\"\" (user)\n"},
        {"Cold", false, 0.0, missing_err, ""},
        {"a\"b\\c\n", false, 0.0, "no preset matching \"a\\\"b\\\\c\\n\"\n", ""},
        {"warm", false, 0.0, "no preset matching \"warm\"\n", ""},
        {"", false, 0.0, "no preset matching \"\"\n", ""},
    };
    // clang-format on
    for (const bool verbose : {false, true}) {
        for (const Case& c : cases) {
            // No preset in this test holds -1, so the value shows both that a successful load
            // changed the parameter and that a failed one left it alone.
            params_.set_plain(threshold_id(), -1.0);
            ::testing::internal::CaptureStderr();
            const bool loaded = load_preset_by_ref(library, target(), c.ref, verbose);
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(loaded, c.loads) << c.ref;
            EXPECT_EQ(threshold(), c.loads ? c.threshold : -1.0) << c.ref;
            // The verbose switch adds a line on success only; a failure is reported either way.
            // The failure text escapes quotes, backslashes and line feeds in the reference, while
            // the success line prints the quotes in the name as they are.
            EXPECT_EQ(err, c.loads ? (verbose ? c.verbose_line : "") : c.err) << c.ref;
            if (c.loads) {
                // Snapped: the smoothed value stands at the new value.
                EXPECT_EQ(params_.threshold_db_l.smoother().current, c.threshold) << c.ref;
            }
        }
    }
}

// The state sets both parameters and the preset just the threshold, so the ratio reveals whether
// the state was applied. With both given, the threshold goes to -12 and then to -24, while the
// ratio keeps 0.25 from the state. Swapping the two steps would end at -12. A failure in one step
// doesn't stop the other.
TEST_F(PresetActions, LaunchSequencePresetWinsOverState) {
    const fs::path state_path = root_ / "launch.state";
    write_file(state_path, state_bytes({{threshold_id(), -12.0}, {ratio_id(), 0.25}}));
    write_file(factory_ / "p.velmorapreset",
               preset_bytes("l-1", "Launch", "", {{threshold_id(), -24.0}}));

    struct Case {
        const char* what;
        std::optional<fs::path> state;
        std::optional<std::string> preset;
        double threshold;
        double ratio;
        std::string err;
    };
    const double r0 = ratio();
    // clang-format off
    const Case cases[] = {
        {"state only", state_path, std::nullopt, -12.0, 0.25, ""},
        {"preset only", std::nullopt, std::string("Launch"), -24.0, r0, ""},
        {"both: the preset wins where both set", state_path, std::string("Launch"), -24.0, 0.25, ""},
        {"failed state, preset still applies", root_ / "nope.state", std::string("Launch"), -24.0, r0,
         "failed to read state " + (root_ / "nope.state").string() + ": No such file or directory\n"},
        {"state applies, preset missing", state_path, std::string("Nope"), -12.0, 0.25,
         "no preset matching \"Nope\"\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        gyrastel::GyrastelParams fresh;
        // The hook is left empty, as the states used here carry no extra bytes.
        PresetTarget t{fresh, {}};
        StandaloneOptions options;
        options.state = c.state;
        options.preset = c.preset;
        options.presets_dir = factory_;
        ::testing::internal::CaptureStderr();
        apply_launch_presets(options, identity(), t);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.what;
        EXPECT_EQ(fresh.threshold_db_l.value(), c.threshold) << c.what;
        EXPECT_EQ(fresh.ratio_pct_l.value(), c.ratio) << c.what;
        // The smoothed values must already stand at the loaded ones, so that processing doesn't
        // start with a glide from the defaults.
        EXPECT_EQ(fresh.threshold_db_l.smoother().current, c.threshold) << c.what;
        EXPECT_EQ(fresh.ratio_pct_l.smoother().current, c.ratio) << c.what;
    }
}

}  // namespace
}  // namespace quelm_standalone
