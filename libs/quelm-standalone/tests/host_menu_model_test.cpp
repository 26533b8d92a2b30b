// What each host menu shows for a given live state: the entries (labels,
// ids, check marks, greyed items) the refills produce, and the label a
// clicked id reads back.

#include "host_menu_model.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quelm_standalone {
namespace {

using Kind = MenuEntry::Kind;
}  // namespace

// gtest finds the printer by this name.
void PrintTo(const MenuEntry& e, std::ostream* os) {  // NOLINT(readability-identifier-naming)
    *os << "{" << static_cast<int>(e.kind) << " \"" << e.label << "\" 0x" << std::hex << e.id
        << std::dec << (e.checked ? " checked" : "") << (e.sensitive ? "" : " greyed") << " #"
        << e.ordinal << "}";
}

namespace {

// Builds the check entry a fill function is expected to return: clickable, ticked when `on`, its
// ordinal left at the default. With sep() it lets a test write a whole expected menu as a list and
// compare it in one step.
MenuEntry chk(std::string label, std::uint16_t id, bool on = false) {
    return MenuEntry{Kind::check, std::move(label), id, on, true};
}
// A separator has id 0 and no label, yet counts as sensitive; an entry that differs in one of
// these does not compare equal.
MenuEntry sep() {
    return MenuEntry{Kind::separator, {}, 0, false, true};
}

TEST(HostMenuModel, ChannelMenusByChannelCount) {
    // An item's id is the menu's base plus its routing number. 0 is direct, a mono channel n is
    // 2n, and a pair whose first channel has zero-based index b is 2b + 1. So mono 3 is 6
    // (0xC406), and channels 3 & 4, with b = 2, are 5 (0xC405). An odd last channel gets no pair,
    // and a single channel gets no pair section at all.
    const struct {
        const char* what;
        std::uint64_t channels;
        std::uint64_t current;
        MenuEntries expected;
    } cases[] = {
        {"one channel",
         1,
         0,
         {chk("All channels (direct)", 0xC400, true), sep(), chk("Channel 1 (mono)", 0xC402)}},
        {"two channels, direct",
         2,
         0,
         {chk("All channels (direct)", 0xC400, true), sep(), chk("Channels 1 & 2", 0xC401), sep(),
          chk("Channel 1 (mono)", 0xC402), chk("Channel 2 (mono)", 0xC404)}},
        {"three channels: one pair, three mono, mono 3 current",
         3,
         6,
         {chk("All channels (direct)", 0xC400), sep(), chk("Channels 1 & 2", 0xC401), sep(),
          chk("Channel 1 (mono)", 0xC402), chk("Channel 2 (mono)", 0xC404),
          chk("Channel 3 (mono)", 0xC406, true)}},
        {"four channels, pair 3 & 4 (stereo base 2) current",
         4,
         5,
         {chk("All channels (direct)", 0xC400), sep(), chk("Channels 1 & 2", 0xC401),
          chk("Channels 3 & 4", 0xC405, true), sep(), chk("Channel 1 (mono)", 0xC402),
          chk("Channel 2 (mono)", 0xC404), chk("Channel 3 (mono)", 0xC406),
          chk("Channel 4 (mono)", 0xC408)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fill_channel_menu(c.channels, c.current, 0xC400), c.expected) << c.what;
    }
}

TEST(HostMenuModel, ChannelIdsStayInsideTheirMenuForHugeDevices) {
    // Mono channel 127 is number 254 and still fits in the menu's 256 ids. Mono 128 would be 256,
    // that is 0xC400, the first id of another menu, so it has to be left out.
    for (const std::uint64_t channels : {127u, 128u, 1000u}) {
        for (const MenuEntry& e : fill_channel_menu(channels, 0, 0xC300)) {
            // Separators carry id 0, which lies outside the range on purpose.
            if (e.kind == Kind::separator) continue;
            EXPECT_GE(e.id, 0xC300) << channels;
            EXPECT_LE(e.id, 0xC3FF) << channels << " " << e.label;
        }
    }
}

TEST(HostMenuModel, DeviceMenus) {
    // "Speakers 2" contains "Speakers" and stands before it, so matching by prefix or substring
    // would tick the wrong item. The other names cover an equal pair, an ampersand and UTF-8 text.
    const std::vector<std::string> names = {"Speakers 2", "Speakers", "R&D Interface",
                                            "Carte son \xC3\xA9lectrique", "Speakers"};
    const MenuEntries entries = fill_device_menu(names, DeviceChoice{"Speakers", 0}, 0xC200);
    ASSERT_EQ(entries.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(entries[i].label, names[i]) << "shown as it is, one ampersand";
        // The id is the base plus the position in the list, which is how a click finds its device
        // again.
        EXPECT_EQ(entries[i].id, 0xC200 + i);
    }
    EXPECT_EQ(label_of(entries, 0xC202), "R&D Interface");
    // Five devices use 0xC200 to 0xC204, so this is the first id past the end.
    EXPECT_EQ(label_of(entries, 0xC205), std::nullopt);
    EXPECT_EQ(choice_of(entries, 0xC205), std::nullopt);

    // Of two devices named "Speakers" only the one in use is checked, and
    // each item chooses its own one; a name that only contains the current
    // one is never checked.
    struct Case {
        std::optional<DeviceChoice> current;
        std::vector<bool> checked;
    };
    // The ordinal counts devices of the same name from 0 in list order: "Speakers" 0 is item 1 and
    // "Speakers" 1 is item 4. There is no third one, so ordinal 2 ticks nothing.
    const Case cases[] = {
        {DeviceChoice{"Speakers", 0}, {false, true, false, false, false}},
        {DeviceChoice{"Speakers", 1}, {false, false, false, false, true}},
        {DeviceChoice{"Speakers", 2}, {false, false, false, false, false}},
        {DeviceChoice{"Speakers 2", 0}, {true, false, false, false, false}},
        {std::nullopt, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        const MenuEntries menu = fill_device_menu(names, c.current, 0xC200);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(menu[i].checked, c.checked[i])
                << (c.current ? c.current->name + " #" + std::to_string(c.current->ordinal)
                              : std::string("none"))
                << " item " << i;
        }
    }
    EXPECT_EQ(choice_of(entries, 0xC201), (DeviceChoice{"Speakers", 0}));
    EXPECT_EQ(choice_of(entries, 0xC204), (DeviceChoice{"Speakers", 1}));
    // Counting is per name, so "Speakers 2" has ordinal 0 although other names resemble it.
    EXPECT_EQ(choice_of(entries, 0xC200), (DeviceChoice{"Speakers 2", 0}));

    // An empty list still gives one item, greyed, so the menu does not open blank.
    const MenuEntries none = fill_device_menu({}, std::nullopt, 0xC100);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, "(no devices)");
    EXPECT_FALSE(none[0].sensitive);
    EXPECT_EQ(label_of(none, 0), std::nullopt) << "the greyed item is no device";

    std::vector<std::string> many;
    many.reserve(300);
    for (int i = 0; i < 300; ++i) many.push_back("Device " + std::to_string(i));
    const MenuEntries capped = fill_device_menu(many, std::nullopt, 0xC100);
    // One menu owns 256 ids, 0xC100 to 0xC1FF, so the last 44 of the 300 devices are not shown.
    ASSERT_EQ(capped.size(), 256u);
    EXPECT_EQ(capped.back().id, 0xC1FF);
    EXPECT_EQ(capped.back().label, "Device 255");
}

TEST(HostMenuModel, BusLayoutAndMidiMenus) {
    const std::vector<LayoutTotals> layouts = {{4, 2}, {3, 2}, {3, 1}};
    EXPECT_EQ(fill_bus_layout_menu(layouts, 1),
              (MenuEntries{chk("4 in / 2 out", 0xC500), chk("3 in / 2 out", 0xC501, true),
                           chk("3 in / 1 out", 0xC502)}));

    const MenuEntries omni = fill_midi_channel_menu(255);
    // The omni item, a separator and sixteen channels. Omni is value 255, which gives it the id
    // 0xC600 + 255 = 0xC6FF.
    ASSERT_EQ(omni.size(), 18u);
    EXPECT_EQ(omni[0], chk("Omni (all channels)", 0xC6FF, true));
    EXPECT_EQ(omni[1], sep());
    EXPECT_EQ(omni[2], chk("Channel 1", 0xC600));
    EXPECT_EQ(omni[17], chk("Channel 16", 0xC60F));
    const MenuEntries third = fill_midi_channel_menu(2);
    EXPECT_FALSE(third[0].checked);
    // Channels are stored from 0, so value 2 is "Channel 3", at index 4 behind the omni item and
    // the separator.
    EXPECT_TRUE(third[4].checked);

    const std::vector<std::string> ports = {"Synth:out", "Keys & Pads:midi"};
    // Each MIDI input owns 64 ids from 0xC900 + 64 * its index: input 2 starts at 0xC980 with
    // "None", and its ports follow from 0xC981.
    EXPECT_EQ(fill_midi_port_menu(2, ports, DeviceChoice{"Keys & Pads:midi", 0}),
              (MenuEntries{chk("None", 0xC980), sep(), chk("Synth:out", 0xC981),
                           chk("Keys & Pads:midi", 0xC982, true)}));
    // Equal port names: the second is checked and chosen as the second.
    const std::vector<std::string> twins = {"USB MIDI", "Synth:out", "USB MIDI"};
    const MenuEntries twin_menu = fill_midi_port_menu(1, twins, DeviceChoice{"USB MIDI", 1});
    ASSERT_EQ(twin_menu.size(), 5u);
    EXPECT_FALSE(twin_menu[2].checked);
    // Behind "None" and the separator the ports start at index 2, so the second "USB MIDI" is
    // entry 4 and has the id 0xC940 + 3.
    EXPECT_TRUE(twin_menu[4].checked);
    EXPECT_EQ(choice_of(twin_menu, 0xC943), (DeviceChoice{"USB MIDI", 1}));
    EXPECT_EQ(choice_of(twin_menu, 0xC941), (DeviceChoice{"USB MIDI", 0}));
    // With no ports the separator is dropped too, and "None" is ticked because no port is chosen.
    EXPECT_EQ(fill_midi_port_menu(0, {}, std::nullopt), (MenuEntries{chk("None", 0xC900, true)}));
    std::vector<std::string> many(80, "Port");
    // "None" uses one of the 64 ids, which leaves room for 63 of the 80 ports, and the last id
    // stays inside this input's block.
    EXPECT_EQ(fill_midi_port_menu(15, many, std::nullopt).size(), 2u + 63u);
    EXPECT_EQ(fill_midi_port_menu(15, many, std::nullopt).back().id, 0xC900 + 64 * 15 + 63);
}

TEST(HostMenuModel, PresetLoadMenu) {
    EXPECT_EQ(fill_preset_menu({}, true),
              (MenuEntries{MenuEntry{Kind::command, "(no presets)", 0, false, false}}));

    std::vector<PresetMenuItem> items(300);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].label = "Bass / Preset " + std::to_string(i);
    // The flag decides only whether the cut to 256 is reported on stderr; the entries must be the
    // same either way.
    testing::internal::CaptureStderr();
    const MenuEntries quiet = fill_preset_menu(items, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    const MenuEntries shown = fill_preset_menu(items, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "presets: showing first 256 of 300 in the Load menu\n");
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown, quiet);
    EXPECT_EQ(shown[0], (MenuEntry{Kind::command, "Bass / Preset 0", 0xC800, false, true}));
    EXPECT_EQ(label_of(shown, 0xC8FF), "Bass / Preset 255");
}

}  // namespace
}  // namespace quelm_standalone
