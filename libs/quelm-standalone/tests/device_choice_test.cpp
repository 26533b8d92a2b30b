// Matching a device by name and ordinal over listings given as data: which
// index a menu choice, a restore or a command-line name lands on, and the
// choice that names an index again.

#include <quelm-standalone/device_choice.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quelm_standalone {
namespace {

using Listing = std::vector<std::optional<std::string>>;

// Two identical "USB Audio" interfaces around others; an unreadable name
// and a device of the other direction (both empty) take part in nothing.
const Listing k_listing = {"Speakers 2", std::nullopt, "USB Audio",       "Speakers",
                           "USB Audio",  std::nullopt, "\xC3\x84rger Box"};

TEST(DeviceChoice, MatchTakesTheOrdinalOfEqualNamesElseTheSubstringRule) {
    struct Case {
        const char* name;
        std::size_t ordinal;
        std::optional<std::size_t> index;
        const char* why;
    };
    const Case cases[] = {
        {"USB Audio", 0, 2, "the first of two equal names"},
        {"USB Audio", 1, 4, "the second of two equal names"},
        {"USB Audio", 2, 2, "past the equal names: the first of them, by the substring rule"},
        {"Speakers", 0, 3, "the exact name before a longer one that contains it"},
        {"Speakers", 1, 0, "no second exact one: the first containing it"},
        {"speakers", 0, 0, "the command line's rule: lower-cased, first containing it"},
        {"usb", 0, 2, "a substring takes the first of the equal names"},
        {"\xC3\xA4rger", 0, 6, "full Unicode lower-casing"},
        {"", 0, 0, "an empty name takes the first readable device"},
        {"Headphones", 0, std::nullopt, "nothing matches"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_device(k_listing, c.name, c.ordinal), c.index)
            << c.name << " #" << c.ordinal << ": " << c.why;
    }
    EXPECT_EQ(match_device(Listing{}, "", 0), std::nullopt);
    EXPECT_EQ(match_device(Listing{std::nullopt}, "", 0), std::nullopt);
}

TEST(DeviceChoice, ExactMatchAndTheChoiceThatNamesAnIndexAgain) {
    EXPECT_EQ(exact_device(k_listing, {"USB Audio", 1}), 4u);
    EXPECT_EQ(exact_device(k_listing, {"USB Audio", 2}), std::nullopt);
    EXPECT_EQ(exact_device(k_listing, {"usb audio", 0}), std::nullopt) << "byte for byte";

    const std::optional<DeviceChoice> expected[] = {
        DeviceChoice{"Speakers 2", 0},      std::nullopt,
        DeviceChoice{"USB Audio", 0},       DeviceChoice{"Speakers", 0},
        DeviceChoice{"USB Audio", 1},       std::nullopt,
        DeviceChoice{"\xC3\x84rger Box", 0}};
    for (std::size_t i = 0; i < k_listing.size(); ++i) {
        EXPECT_EQ(choice_at(k_listing, i), expected[i]) << i;
        // A choice taken from the listing finds its own device again.
        if (expected[i]) {
            EXPECT_EQ(match_device(k_listing, expected[i]->name, expected[i]->ordinal), i);
        }
    }
    EXPECT_EQ(choice_at(k_listing, k_listing.size()), std::nullopt);
}

}  // namespace
}  // namespace quelm_standalone
