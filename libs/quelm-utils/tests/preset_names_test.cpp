// File-name sanitiser, relative id paths, extension check, user folder,
// preset URIs, UUIDs and the console escaping of names.

#include <quelm-utils/console_text.hpp>
#include <quelm-utils/preset_names.hpp>
#include <quelm-utils/uuid.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace quelm_utils;

// A run of forbidden characters becomes one dash, and then dashes, dots and white space come off
// both ends. So "../../etc/passwd" turns into "..-..-etc-passwd" and ends as "etc-passwd". Dashes
// already in the name are not merged, which is why "a--b" stays while "a//:b" shrinks to "a-b". A
// name made of nothing else comes back empty, so a caller has to be ready for "".
TEST(SanitizeFileName, Table) {
    // Literals such as "A\x7F" "B" are split because a hex escape swallows every hex digit after
    // it, and B is one.
    const struct {
        std::string in;
        std::string out;
        // clang-format off
    } cases[] = {
        {"", ""},
        {"-", ""},
        {" . ", ""},
        {"...", ""},
        {"//", ""},
        {"\"*/:<>?\\|", ""},
        {"a/b", "a-b"},
        {"a//:b", "a-b"},
        {"a\tb", "a-b"},
        {"a: b", "a- b"},
        {"a--b", "a--b"},
        {"..hidden..", "hidden"},
        {" -.Lead.- ", "Lead"},
        {"A\x7F" "B", "A-B"},
        {"A\xC2\x85" "B", "A-B"},            // NEL, a C1 control
        {"Bass \xE2\x99\xAA", "Bass \xE2\x99\xAA"},
        {"\xE3\x80\x80Pad\xE3\x80\x80", "Pad"},  // ideographic spaces trimmed
        {"A\xFF\xFE" "B", "A-B"},            // bytes that are no UTF-8
        {"../../etc/passwd", "etc-passwd"},
        {"A\x1B[31mB", "A-[31mB"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

// The id path is cut at both kinds of slash and each piece is cleaned like a file name, so "a:b/c"
// gives a-b and c. Pieces that are "." or clean to nothing, such as "...", drop out. A ".." piece
// refuses the whole path, even where it would stay inside as in "velmora/../gyrastel", and also
// when padded with spaces.
TEST(NormalizeRelativePath, Table) {
    // Paths compare element by element: a doubled separator left in the result would still equal
    // this value, but a trailing one adds an empty element and would fail.
    const fs::path two = fs::path("velmora") / "gyrastel";
    const struct {
        std::string in;
        // nullopt stands for a refused path, which includes input with no piece left, such as "/"
        // or "./.".
        std::optional<fs::path> out;
        // clang-format off
    } cases[] = {
        {"velmora/gyrastel", two},
        {"/velmora/gyrastel", two},
        {"velmora//gyrastel", two},
        {"velmora/gyrastel/", two},
        {"velmora\\gyrastel", two},
        {"./velmora/gyrastel", two},
        {" velmora / gyrastel ", two},
        {"velmora/../gyrastel", std::nullopt},
        {"..", std::nullopt},
        {"velmora/ .. ", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"./.", std::nullopt},
        {"a:b/c", fs::path("a-b") / "c"},
        {".../x", fs::path("x")},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto got = normalize_relative_path(c.in);
        EXPECT_EQ(got, c.out) << c.in;
        if (got) {
            EXPECT_TRUE(got->is_relative()) << c.in;
        }
    }
}

// White space and leading dots are removed before the checks, but the length and character errors
// quote the text as it was passed in, as " a.b" shows. The reserved error instead writes one dot
// before the name: both ".ZIP" and "ttl" are reported with a single dot. Upper case does not get a
// reserved name through, and a dash may stand inside the extension but not in front.
TEST(ValidatePresetExtension, Table) {
    // One over the limit; the row of 64 letters b sits exactly on it. The row of 33 and 33
    // non-ASCII bytes shows that length is checked before the character set, since it breaks both
    // rules and reports the length.
    const std::string long_ext(65, 'a');
    const struct {
        std::string in;
        // When this is empty the row expects a failure, and error holds the exact message.
        std::optional<std::string> ok;
        std::string error;
        // clang-format off
    } cases[] = {
        {"velmorapreset", "velmorapreset", ""},
        {".velmorapreset", "velmorapreset", ""},
        {"  velmorapreset \t", "velmorapreset", ""},
        {"My-Ext_2", "My-Ext_2", ""},
        {std::string(64, 'b'), std::string(64, 'b'), ""},
        {"...", std::nullopt, "preset extension must not be empty"},
        {"", std::nullopt, "preset extension must not be empty"},
        {long_ext, std::nullopt, "preset extension \"" + long_ext + "\" is too long (max 64 chars)"},
        {std::string(33, '\xC3') + std::string(33, '\xA4'), std::nullopt,
         "preset extension \"" + std::string(33, '\xC3') + std::string(33, '\xA4') + "\" is too long (max 64 chars)"},
        {" a.b", std::nullopt, "preset extension \" a.b\" may only contain ASCII letters, digits, `-`, or `_`"},
        {"-abc", std::nullopt, "preset extension \"-abc\" may only contain ASCII letters, digits, `-`, or `_`"},
        {".ZIP", std::nullopt, "preset extension \".ZIP\" is reserved by another preset/archive format"},
        {"VstPreset", std::nullopt, "preset extension \".VstPreset\" is reserved by another preset/archive format"},
        {"ttl", std::nullopt, "preset extension \".ttl\" is reserved by another preset/archive format"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto got = validate_preset_extension(c.in);
        if (c.ok) {
            // ASSERT leaves the test at once, so value() below is not reached on a failed result;
            // the rows after it are then not run.
            ASSERT_TRUE(got.has_value()) << c.in;
            EXPECT_EQ(got.value(), *c.ok);
        } else {
            ASSERT_FALSE(got.has_value()) << c.in;
            EXPECT_EQ(got.error().message, c.error);
        }
    }
}

class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

// XDG_DATA_HOME is used when it is an absolute path, otherwise HOME plus .local/share, and with
// neither there is no folder. A usable id path is appended to that base. If it is missing or
// refused, as "../x" is, the folder becomes quelm, vendor, plugin, presets.
TEST(UserPresetDir, FromTheEnvironment) {
    EnvGuard xdg("XDG_DATA_HOME");
    EnvGuard home("HOME");
    const struct {
        const char* what;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> id_path;
        std::optional<fs::path> out;
        // clang-format off
    } cases[] = {
        {"XDG wins", "/data", "/home/u", "velmora/gyrastel", fs::path("/data/velmora/gyrastel")},
        {"HOME fallback", std::nullopt, "/home/u", "velmora/gyrastel", fs::path("/home/u/.local/share/velmora/gyrastel")},
        {"empty XDG is unset", "", "/home/u", "velmora/gyrastel", fs::path("/home/u/.local/share/velmora/gyrastel")},
        {"relative XDG is unset", "data", "/home/u", "velmora/gyrastel", fs::path("/home/u/.local/share/velmora/gyrastel")},
        {"neither", std::nullopt, std::nullopt, "velmora/gyrastel", std::nullopt},
        {"relative HOME", std::nullopt, "home", "velmora/gyrastel", std::nullopt},
        {"empty HOME", "", "", "velmora/gyrastel", std::nullopt},
        {"no id path", "/data", std::nullopt, std::nullopt, fs::path("/data/quelm/Vel-mora/Gyr/presets")},
        {"bad id path", "/data", std::nullopt, "../x", fs::path("/data/quelm/Vel-mora/Gyr/presets")},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Both variables are set for each row, so no row inherits a value from the one before.
        xdg.set(c.xdg);
        home.set(c.home);
        // The view points into the row's own string, which outlives the call.
        std::optional<std::string_view> id;
        if (c.id_path) id = *c.id_path;
        // The colon in the vendor shows up only in the two rows that fall back to the names, where
        // it has become a dash.
        EXPECT_EQ(user_preset_dir("Vel:mora", "Gyr", id), c.out) << c.what;
    }
}

// Vendor and plugin are cleaned like file names before they go into the URI, so a slash in a name
// cannot shift the parts when the URI is parsed again.
TEST(PresetUri, BuildAndParse) {
    EXPECT_EQ(preset_uri("Velmora", "Gyrastel", "abc"), "quelm-preset://Velmora/Gyrastel/abc");
    EXPECT_EQ(preset_uri("Vel/mora", " Gyr ", "abc"), "quelm-preset://Vel-mora/Gyr/abc");
    // Building accepts an empty id, but parsing refuses the resulting string, as the third row of
    // the table shows.
    EXPECT_EQ(preset_uri("Velmora", "Gyrastel", ""), "quelm-preset://Velmora/Gyrastel/");
    const struct {
        std::string in;
        // The first two slashes after the scheme separate the parts and the rest is the id, so
        // "a/b/c/d" yields "c/d". An empty part or a scheme in another letter case gives nullopt.
        std::optional<std::array<std::string, 3>> parts;
        // clang-format off
    } cases[] = {
        {"quelm-preset://Velmora/Gyrastel/abc", std::array<std::string, 3>{"Velmora", "Gyrastel", "abc"}},
        {"quelm-preset://a/b/c/d", std::array<std::string, 3>{"a", "b", "c/d"}},
        {"quelm-preset://Velmora/Gyrastel/", std::nullopt},
        {"quelm-preset://Velmora//abc", std::nullopt},
        {"quelm-preset:///Gyrastel/abc", std::nullopt},
        {"quelm-preset://Velmora/Gyrastel", std::nullopt},
        {"Quelm-Preset://Velmora/Gyrastel/abc", std::nullopt},
        {"quelm-preset:/Velmora/Gyrastel/abc", std::nullopt},
        {"", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto got = parse_preset_uri(c.in);
        // Comparing presence first keeps got and c.parts in step, so neither is dereferenced while
        // empty below.
        ASSERT_EQ(got.has_value(), c.parts.has_value()) << c.in;
        if (!got) continue;
        EXPECT_EQ(got->vendor, (*c.parts)[0]);
        EXPECT_EQ(got->plugin, (*c.parts)[1]);
        EXPECT_EQ(got->uuid, (*c.parts)[2]);
    }
}

TEST(Uuid, VersionFourLayoutAndFreshness) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string u = new_uuid_v4();
        // 32 hex digits and 4 dashes; the assertion also keeps the fixed indexes below in range.
        ASSERT_EQ(u.size(), 36u);
        for (std::size_t k = 0; k < u.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(u[k], '-') << u;
            } else {
                EXPECT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
            }
        }
        // Index 14 opens the third group and holds the version digit.
        EXPECT_EQ(u[14], '4') << u;
        // Index 19 opens the fourth group. Its two top bits are fixed at 10, which leaves 8, 9, a
        // or b.
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        EXPECT_TRUE(seen.insert(u).second) << "repeated " << u;
    }
    // Same seed, successive calls: the per-thread keys step.
    EXPECT_NE(random_u64(1), random_u64(1));
}

TEST(ConsoleText, QuotedForm) {
    const struct {
        std::string in;
        std::string out;
        // clang-format off
    } cases[] = {
        {"Lead", "\"Lead\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"it's", "\"it's\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {std::string("nul\0", 4), "\"nul\\0\""},
        {"\x1B[2J", "\"\\u{1b}[2J\""},
        {"\x7F", "\"\\u{7f}\""},
        {"\xC2\x9B" "31m", "\"\\u{9b}31m\""},       // C1 CSI
        {"\xE2\x80\xAE" "abc", "\"\\u{202e}abc\""},  // right-to-left override
        {"\xC2\xA0", "\"\\u{a0}\""},
        {"\xEF\xBB\xBF", "\"\\u{feff}\""},
        {"B\xC3\xA4ss \xE2\x99\xAA", "\"B\xC3\xA4ss \xE2\x99\xAA\""},
        {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(quote_text(c.in), c.out) << c.in;
}

TEST(ConsoleText, NamesFromFilesCannotDriveTheTerminal) {
    const struct {
        std::string in;
        std::string out;
        // clang-format off
    } cases[] = {
        {"Lead 1", "Lead 1"},
        {"say \"hi\" it's", "say \"hi\" it's"},
        {"\x1B]0;pwned\x07", "\\u{1b}]0;pwned\\u{7}"},
        {"red\x1B[31m", "red\\u{1b}[31m"},
        {"a\rb\nc\td", "a\\u{d}b\\u{a}c\\u{9}d"},
        {"\xC2\x9B" "2J", "\\u{9b}2J"},
        {"x\xE2\x81\xA6y", "x\\u{2066}y"},  // left-to-right isolate
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xFF", "\xEF\xBF\xBD"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(escape_for_console(c.in), c.out) << c.in;
}

}  // namespace
