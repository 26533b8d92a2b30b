// The preset menu model over real preset folders in a temporary folder and
// the effect's real plugin instance behind the plugin lock: labels, loads by
// label, previous and next, saves over the current user preset, save-as
// through a dialog the test answers, and the failures a user can meet (a
// folder that cannot be written, a full disk, a preset that no longer
// decodes).

#include "preset_menu.hpp"

#include <quelm-standalone/plugin_descriptor.hpp>
#include <quelm-standalone/verbose.hpp>

#include <gtest/gtest.h>

#include <gyrastel/gyrastel_plugin.hpp>
#include <quelm-core/fnv1a.hpp>
#include <quelm-params/params.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_io.hpp>
#include <quelm-utils/state_blob.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quelm_standalone {
namespace {

namespace fs = std::filesystem;

// The same hash goes into identity() and into the state blobs add_preset writes. With two
// different values the menu would take the test's own presets for another plugin's.
constexpr std::uint64_t k_hash = quelm_core::fnv1a_64("com.velmora.gyrastel");

// The third field is the path below XDG_DATA_HOME where user presets live, so it has to match the
// user_ folder that SetUp names.
PresetIdentity identity() {
    return PresetIdentity{"Velmora", "Gyrastel", "velmora/gyrastel", "velmorapreset", k_hash};
}

// A file that cannot be opened reads as empty, without an error of its own.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file, so a shortened preset keeps no tail of its old bytes. The stream closes
// on return, before the menu reads the file.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Lowers the file-size limit of this process for its lifetime: every write
// past `bytes` then fails with EFBIG, as on a full disk (root ignores
// permissions, not this limit). SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process, so it has to be off before the limit
        // drops. With it ignored, the write call returns an error instead.
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. Lowering the hard one too would leave an unprivileged
        // process unable to raise it again in the destructor.
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }
    // A copy would put the old limit and handler back a second time, perhaps while another object
    // still needs its own.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

// Each test gets its own folders, plugin instance and menu. The two menu callbacks only record: a
// dialog request lands in requests_ and is answered with answer_, a status line lands in status_.
// Tests therefore read an empty requests_ as "no dialog" and an empty status_ as "no failure
// reported".
class PresetMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "preset-menu-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        factory_ = root_ / "factory";
        fs::create_directories(factory_);
        // Only named here, not created: add_preset makes it when needed, and
        // SaveAsThroughTheDialog checks that a save-as makes it too.
        user_ = root_ / "data" / "velmora" / "gyrastel";
        saved_xdg_ = env("XDG_DATA_HOME");
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);

        plugin_ = std::make_shared<SharedPluginCell>();
        plugin_->instance = describe_plugin<gyrastel::GyrastelPlugin>().create_instance();
        params_ = plugin_->instance->params();
        const auto values = params_->collect_values();
        // Three continuous parameters whose values the presets set apart.
        for (std::uint32_t id : values.ids) {
            const double before = params_->get_plain(id).value_or(0.0);
            const auto at = params_->set_normalized_get_plain(id, 0.37);
            // The probe moves the real parameter, so its old value goes back before the next one
            // is tried. A parameter that gives no value, or the same value at 0.37 as before, is
            // passed over because presets could not be told apart by it.
            params_->set_plain(id, before);
            if (at && *at != before && ids_.size() < 3) ids_.push_back(id);
        }
        // With no ids at all, every comparison of current_values() with values_at() would compare
        // two empty vectors and pass.
        ASSERT_EQ(ids_.size(), 3u);

        menu_ = build_preset_menu(
            plugin_, factory_, identity(),
            [this](const SaveDialogRequest& request) {
                requests_.push_back(request);
                // Read at the time of the call, so a test can set a new answer before each
                // save_as(). Left unset, it stands for a cancelled dialog.
                return answer_;
            },
            [this](std::string_view line) { status_.emplace_back(line); });
    }
    void TearDown() override {
        if (saved_xdg_)
            ::setenv("XDG_DATA_HOME", saved_xdg_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Copies the text, because a later setenv may invalidate the pointer getenv returned. An unset
    // variable stays distinct from an empty one, which TearDown needs to choose between setenv and
    // unsetenv.
    static std::optional<std::string> env(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }

    // The plain value each of the three parameters takes at normalized `t`.
    std::vector<double> values_at(double t) {
        // The expected numbers come from the plugin's own mapping from normalized to plain values,
        // so the tests can compare doubles for equality. Each parameter is put back at once, so a
        // call inside an expectation leaves the sound alone.
        std::vector<double> out;
        for (std::uint32_t id : ids_) {
            const double before = params_->get_plain(id).value_or(0.0);
            out.push_back(params_->set_normalized_get_plain(id, t).value_or(0.0));
            params_->set_plain(id, before);
        }
        return out;
    }
    std::vector<double> current_values() const {
        std::vector<double> out;
        // The fallback differs from the 0.0 in values_at, so a parameter that cannot be read makes
        // a comparison fail instead of matching by chance.
        for (std::uint32_t id : ids_) out.push_back(params_->get_plain(id).value_or(-1.0));
        return out;
    }
    // Changes the sound behind the menu's back: the current preset stays current, and a following
    // save() writes these values over it.
    void set_values(double t) {
        for (std::uint32_t id : ids_) params_->set_normalized(id, t);
    }
    // A preset file whose three parameters sit at normalized `t`.
    void add_preset(const fs::path& path, const std::string& uuid, const std::string& name,
                    const std::string& category, double t) {
        quelm_utils::PresetMeta meta;
        meta.uuid = uuid;
        meta.name = name;
        meta.category = category;
        const std::vector<double> v = values_at(t);
        // The state names only the three test parameters. A preset saved by the menu holds all of
        // them, as SaveAsThroughTheDialog checks by count.
        write_bytes(path, quelm_utils::encode_preset_file(
                              meta, quelm_utils::StateBlob::encode(k_hash, ids_, v, {}, {})));
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& item : menu_->list()) out.push_back(item.label);
        return out;
    }

    fs::path root_, factory_, user_;
    std::optional<std::string> saved_xdg_;
    SharedPlugin plugin_;
    std::shared_ptr<quelm_params::Params> params_;
    std::vector<std::uint32_t> ids_;
    std::shared_ptr<PresetMenu> menu_;
    std::vector<SaveDialogRequest> requests_;
    std::optional<fs::path> answer_;
    std::vector<std::string> status_;
};

TEST_F(PresetMenuTest, LoadsByLabelAndShowsTheCurrentUserPreset) {
    add_preset(factory_ / "Init.velmorapreset", "f0000000-0000-4000-8000-000000000001", "Init", "",
               0.1);
    add_preset(user_ / "Drums" / "Punch.velmorapreset", "u0000000-0000-4000-8000-000000000002",
               "Punch", "Drums", 0.6);
    add_preset(user_ / "AC-DC.velmorapreset", "u0000000-0000-4000-8000-000000000003", "AC/DC", "",
               0.8);
    // Factory presets come first, then the user's. A label is built from the category and name
    // inside the file, not from the file name: AC-DC.velmorapreset shows as "AC/DC".
    EXPECT_EQ(labels(), (std::vector<std::string>{"Init", "AC/DC", "Drums / Punch"}));
    EXPECT_EQ(menu_->save_label(), "Save Preset");
    EXPECT_FALSE(menu_->has_current());

    menu_->load_label("Drums / Punch");
    EXPECT_EQ(current_values(), values_at(0.6));
    // The current name comes without its category, although the label that loaded it was "Drums /
    // Punch".
    EXPECT_EQ(menu_->current(), "Punch");
    EXPECT_EQ(menu_->save_label(), "Save Preset (Punch.velmorapreset)");

    menu_->load_label("AC/DC");
    EXPECT_EQ(menu_->save_label(), "Save Preset (AC-DC.velmorapreset)")
        << "a slash shows as a dash";

    // A factory preset is current but cannot be saved over.
    menu_->load_label("Init");
    EXPECT_EQ(current_values(), values_at(0.1));
    // has_current() asks for a user preset that can be saved over, so it is false here even though
    // a preset has just been loaded.
    EXPECT_FALSE(menu_->has_current());
    EXPECT_EQ(menu_->save_label(), "Save Preset");

    // A label nobody has changes nothing.
    set_values(0.9);
    // "Punch" is a preset's name but not its label, which includes the category. The load finds
    // nothing, and no status line is sent either.
    menu_->load_label("Punch");
    EXPECT_EQ(current_values(), values_at(0.9));
    EXPECT_TRUE(status_.empty());
}

TEST_F(PresetMenuTest, StepsWrapAroundFromTheCurrentPlace) {
    add_preset(factory_ / "A.velmorapreset", "f0000000-0000-4000-8000-00000000000a", "A", "", 0.1);
    add_preset(factory_ / "B.velmorapreset", "f0000000-0000-4000-8000-00000000000b", "B", "", 0.2);
    add_preset(factory_ / "C.velmorapreset", "f0000000-0000-4000-8000-00000000000c", "C", "", 0.3);
    // The rows are one walk, not separate cases: each starts where the row before left the menu.
    // From nowhere the places are A, B, C, A, C, B.
    const struct {
        const char* what;
        std::int32_t delta;
        double expected;
    } steps[] = {
        {"next from nowhere: the first", +1, 0.1},
        {"next", +1, 0.2},
        {"next", +1, 0.3},
        {"next from the last wraps", +1, 0.1},
        {"previous from the first wraps", -1, 0.3},
        {"previous", -1, 0.2},
    };
    for (const auto& s : steps) {
        menu_->step(s.delta);
        EXPECT_EQ(current_values(), values_at(s.expected)) << s.what;
    }
}

TEST_F(PresetMenuTest, PreviousFromNowhereLoadsTheLastAndAnEmptyListDoesNothing) {
    set_values(0.9);
    menu_->step(+1);
    menu_->step(-1);
    menu_->load_label("anything");
    // Neither folder holds a preset yet, so a step in either direction and a load by label all
    // leave the parameters at 0.9.
    EXPECT_EQ(current_values(), values_at(0.9));

    add_preset(factory_ / "Only.velmorapreset", "f0000000-0000-4000-8000-0000000000aa", "Only", "",
               0.4);
    add_preset(factory_ / "Zed.velmorapreset", "", "Zed", "", 0.5);  // no UUID: known by its file
    // Nothing has been loaded so far, so stepping back starts at the end with Zed (0.5) and goes
    // on to Only (0.4). If the empty UUID gave Zed no place, the second step would start from
    // nowhere again and load Zed twice.
    menu_->step(-1);
    EXPECT_EQ(current_values(), values_at(0.5));
    menu_->step(-1);
    EXPECT_EQ(current_values(), values_at(0.4)) << "a preset without a UUID has its own place";
}

TEST(PresetMenuSteps, AFailingEntryDoesNotHoldNextAndPrevious) {
    // The library cannot be made to fail one load on demand: callbacks do.
    std::vector<std::string> loads;
    PresetMenu::Callbacks callbacks;
    callbacks.list = [] {
        std::vector<PresetMenuItem> items(3);
        for (std::size_t i = 0; i < 3; ++i) {
            items[i].label = items[i].name = std::string(1, static_cast<char>('a' + i));
            items[i].uri = "quelm-preset://v/p/" + items[i].name;
            items[i].uuid = items[i].name;
        }
        return items;
    };
    callbacks.load = [&loads](const PresetMenuItem& item) {
        // Records the attempt before the result is known, so the failing "b" shows up in the list
        // as well.
        loads.push_back(item.name);
        return item.name != "b";
    };
    // Only list and load are set: the test relies on step() needing no other callback.
    PresetMenu menu(callbacks, "velmorapreset");
    menu.step(+1);
    menu.step(+1);
    menu.step(+1);
    menu.step(-1);
    menu.step(-1);
    // The place moves on even when a load fails. If it stayed on "a" after "b" failed, the third
    // step would try "b" again and "c" could never be reached.
    EXPECT_EQ(loads, (std::vector<std::string>{"a", "b", "c", "b", "a"}));
}

TEST_F(PresetMenuTest, SaveOverTheCurrentUserPresetKeepsItsFileAndUuid) {
    const std::string uuid = "u0000000-0000-4000-8000-0000000000c1";
    add_preset(user_ / "Keys" / "Soft.velmorapreset", uuid, "Soft", "Keys", 0.2);
    // A preset whose name sanitises to nothing can still be saved over itself.
    add_preset(user_ / "dots.velmorapreset", "u0000000-0000-4000-8000-0000000000c2", "...", "",
               0.3);
    // The tuples in a braced list must all have the same type. The UUID in the second is therefore
    // wrapped in std::string, to match the variable in the first.
    for (const auto& [label, file, id] :
         {std::tuple{"Keys / Soft", user_ / "Keys" / "Soft.velmorapreset", uuid},
          std::tuple{"...", user_ / "dots.velmorapreset",
                     std::string("u0000000-0000-4000-8000-0000000000c2")}}) {
        menu_->load_label(label);
        // Differs from the values in both files (0.2 and 0.3), so finding 0.7 later shows that the
        // save took the plugin's present state.
        set_values(0.7);
        menu_->save();
        EXPECT_TRUE(requests_.empty()) << label << ": no dialog";
        EXPECT_TRUE(status_.empty()) << label << ": " << (status_.empty() ? "" : status_[0]);
        const auto file_bytes = read_bytes(file);
        const auto decoded = quelm_utils::decode_preset_file(file_bytes);
        ASSERT_TRUE(decoded) << label;
        EXPECT_EQ(decoded->meta.uuid, id) << label;
        // Moves the sound away first, so that 0.7 can only come back from the file.
        set_values(0.1);
        menu_->load_label(label);
        EXPECT_EQ(current_values(), values_at(0.7)) << label;
        EXPECT_TRUE(menu_->has_current()) << label;
    }
    EXPECT_EQ(labels().size(), 2u) << "no new file";
}

TEST_F(PresetMenuTest, SaveAsThroughTheDialog) {
    set_values(0.65);
    // The cases share one menu and run in order. The last one, outside the library, must leave the
    // preset of the case before it, Bell, as the current one.
    const struct {
        const char* what;
        std::optional<fs::path> answer;
        std::optional<fs::path> written;  // none: nothing written
        bool becomes_current;
    } cases[] = {
        {"cancelled", std::nullopt, std::nullopt, false},
        {"into the user folder", user_ / "Lead.velmorapreset", user_ / "Lead.velmorapreset", true},
        {"a typed name gets the extension", user_ / "Pad", user_ / "Pad.velmorapreset", true},
        {"the extension in other case is kept", user_ / "Bell.VELMORAPRESET",
         user_ / "Bell.VELMORAPRESET", true},
        {"outside the library", root_ / "elsewhere" / "Out.velmorapreset",
         root_ / "elsewhere" / "Out.velmorapreset", false},
    };
    fs::create_directories(root_ / "elsewhere");
    for (const auto& c : cases) {
        answer_ = c.answer;
        requests_.clear();
        const auto before = menu_->current_key();
        menu_->save_as();
        ASSERT_EQ(requests_.size(), 1u) << c.what;
        EXPECT_EQ(requests_[0].title, "Save preset for Gyrastel");
        EXPECT_EQ(requests_[0].filter_name, "Velmora preset");
        EXPECT_EQ(requests_[0].extension, "velmorapreset");
        // The proposed name and the start folder are the same in every round, also after an
        // earlier save has made a preset current.
        EXPECT_EQ(requests_[0].default_name, "Preset.velmorapreset");
        EXPECT_EQ(requests_[0].folder, user_);
        EXPECT_TRUE(fs::is_directory(user_)) << "the start folder is made first";
        if (!c.written) {
            EXPECT_EQ(menu_->current_key(), before) << c.what;
            continue;
        }
        // Reading the expected path also checks the extension rule: "Pad" must have become
        // Pad.velmorapreset, while Bell.VELMORAPRESET must not have got a second extension.
        const auto decoded = quelm_utils::decode_preset_file(read_bytes(*c.written));
        ASSERT_TRUE(decoded) << c.what;
        // The preset is named after the file without its extension, so "Pad" for a typed "Pad".
        EXPECT_EQ(decoded->meta.name, c.written->stem().string()) << c.what;
        // The text form of a UUID is 32 hex digits and 4 dashes.
        EXPECT_EQ(decoded->meta.uuid.size(), 36u) << c.what;
        const auto state = quelm_utils::StateBlob::decode_for(decoded->state, k_hash);
        ASSERT_TRUE(state) << c.what;
        EXPECT_EQ(state->params.size(), params_->count()) << c.what;
        if (c.becomes_current) {
            EXPECT_EQ(menu_->current(), c.written->stem().string()) << c.what;
        } else {
            EXPECT_EQ(menu_->current_key(), before) << c.what;
        }
    }
    EXPECT_TRUE(status_.empty());
    // Loaded back, every saved preset gives the saved sound.
    for (const std::string label : {"Lead", "Pad", "Bell"}) {
        set_values(0.05);
        // Finding "Bell" by its label shows that the listing accepts the upper-case extension too.
        menu_->load_label(label);
        EXPECT_EQ(current_values(), values_at(0.65)) << label;
    }
}

TEST_F(PresetMenuTest, FailedWritesSayWhyAndLeaveTheOldFile) {
    const fs::path target = user_ / "Keep.velmorapreset";
    add_preset(target, "u0000000-0000-4000-8000-0000000000d1", "Keep", "", 0.2);
    const auto old_bytes = read_bytes(target);
    // Makes the preset current, so that save() writes straight to its file without asking through
    // the dialog.
    menu_->load_label("Keep");
    set_values(0.8);

    {
        // A full disk: no write grows a file past a few bytes.
        FileSizeLimit full(16);
        menu_->save();
        // The same file is now written through the dialog path, which reports its failures in
        // other words than save() does.
        answer_ = target;
        menu_->save_as();
    }
    // Checked after the block, when the old limit is back: a failure report going to a log file
    // would otherwise hit the limit itself.
    EXPECT_EQ(read_bytes(target), old_bytes);
    ASSERT_EQ(status_.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests the prefix. The system's
    // reason after it may vary.
    EXPECT_EQ(status_[0].rfind("failed to save preset: preset io: ", 0), 0u) << status_[0];
    EXPECT_EQ(status_[1].rfind("failed to write " + target.string() + ": ", 0), 0u) << status_[1];
    EXPECT_TRUE(menu_->has_current()) << "the current preset stays";

    // A folder that cannot exist: below a regular file (root writes
    // anywhere else).
    status_.clear();
    write_bytes(root_ / "plain-file", {1, 2, 3});
    answer_ = root_ / "plain-file" / "Inside.velmorapreset";
    menu_->save_as();
    ASSERT_EQ(status_.size(), 1u);
    EXPECT_EQ(status_[0].rfind("failed to write " + answer_->string() + ": ", 0), 0u) << status_[0];
    EXPECT_EQ(fs::directory_iterator(user_)->path(), target) << "no temporary file left behind";
}

TEST_F(PresetMenuTest, APresetThatNoLongerDecodesLeavesTheSoundAndSaysSo) {
    const fs::path file = user_ / "Gone.velmorapreset";
    add_preset(file, "u0000000-0000-4000-8000-0000000000e1", "Gone", "", 0.3);
    // A factory file without a UUID is read from its file, found by no URI.
    add_preset(factory_ / "Broken.velmorapreset", "", "Broken", "", 0.4);
    // Taken while both files are intact. The loop below loads from these stale items, as a click
    // in a menu that is already open would.
    const std::vector<PresetMenuItem> listed = menu_->list();
    ASSERT_EQ(listed.size(), 2u);
    set_values(0.9);

    // Between the listing the menu shows and the click, one file was
    // truncated and one removed.
    auto bytes = read_bytes(factory_ / "Broken.velmorapreset");
    bytes.resize(bytes.size() - 9);
    write_bytes(factory_ / "Broken.velmorapreset", bytes);
    fs::remove(file);
    for (const PresetMenuItem& item : listed) {
        // Called directly rather than through load_label, which lists again and would no longer
        // find the removed preset.
        EXPECT_FALSE(load_menu_item(identity(), factory_, plugin_, item,
                                    [this](std::string_view l) { status_.emplace_back(l); }))
            << item.name;
    }
    EXPECT_EQ(current_values(), values_at(0.9));
    // The messages follow the listing, factory before user. They also tell the two failures apart:
    // one file is there but does not decode, the other is not found.
    EXPECT_EQ(
        status_,
        (std::vector<std::string>{
            "failed to load preset \"Broken\": preset state is malformed or from another plugin",
            "failed to load preset \"Gone\": preset not found"}));
}

}  // namespace
}  // namespace quelm_standalone
