// The per-side views against the declaration: member i of a side view is
// that side's parameter of pair i (declaration index 2i for the left side
// and 2i + 1 for the right, except the Ratio Polarity pair, declared right
// first), and member i of the links view is the link toggle declared at
// 85 + i. The const views refer to the same holders.

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gyrastel {
namespace {

// Proves that the side and links views refer to the parameter set's own holders and do not copy
// them. members_of walks a view and notes each member's name, address and label; holder_of gives
// the address behind an entry of the declared order, and the tests compare the two. The last test
// writes through the views and reads the set's named members.
constexpr std::size_t k_first_link_index = 85;

// The holder is an untyped address used for identity only, since floats, enums and bools are
// compared in one list.
struct Member {
    std::string name;
    const void* holder;
    std::string label;
};

// View and holder are deduced, so the same code walks const and mutable views.
template <typename View>
std::vector<Member> members_of(View& view) {
    std::vector<Member> out;
    for_each_side_member(view, [&](std::string_view name, auto& holder) {
        out.push_back({std::string(name), &holder, std::string(holder.info().name)});
    });
    return out;
}

// Tries each kind in turn and returns the typed pointer, whose address can be compared with the
// &holder taken in members_of.
const void* holder_of(const quelm_params::ParamRef& ref) {
    if (ref.as_float() != nullptr) return ref.as_float();
    if (ref.as_enum() != nullptr) return ref.as_enum();
    return ref.as_bool();
}

class SideView : public ::testing::Test {
protected:
    GyrastelParams p;
    // Refers to the same object as p, to select the const overloads of side() and links().
    const GyrastelParams& cp = p;
};

TEST_F(SideView, SideMembersAreTheDeclaredPairsInOrder) {
    const auto order = p.params_in_order();
    struct Case {
        Side side;
        std::string_view suffix;
    };
    for (const Case c : {Case{Side::Left, " L"}, Case{Side::Right, " R"}}) {
        const std::vector<Member> view = members_of(p.side(c.side));
        const std::vector<Member> const_view = members_of(cp.side(c.side));
        ASSERT_EQ(view.size(), k_side_param_count);
        ASSERT_EQ(const_view.size(), k_side_param_count);
        for (std::size_t i = 0; i < k_side_param_count; ++i) {
            const bool right_first = view[i].name == "ratio_polarity";
            // True when the parameter is the later of its pair. At i = 4 the left side gives index
            // 8 and the right 9; for ratio_polarity the comparison flips, so left takes 2i + 1 and
            // right 2i.
            const bool second = (c.side == Side::Right) != right_first;
            const std::size_t index = 2 * i + (second ? 1 : 0);
            EXPECT_EQ(view[i].holder, holder_of(order[index])) << view[i].name;
            EXPECT_EQ(const_view[i].holder, view[i].holder) << view[i].name;
            EXPECT_TRUE(view[i].label.ends_with(c.suffix)) << view[i].label;
        }
    }
}

TEST_F(SideView, BothSidesOfAMemberShareTheirNameStem) {
    const std::vector<Member> left = members_of(p.side(Side::Left));
    const std::vector<Member> right = members_of(p.side(Side::Right));
    ASSERT_EQ(left.size(), right.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Without this, a view returning one side for both requests would pass the stem check.
        EXPECT_NE(left[i].holder, right[i].holder) << left[i].name;
        EXPECT_EQ(left[i].label.substr(0, left[i].label.size() - 2),
                  right[i].label.substr(0, right[i].label.size() - 2));
    }
}

TEST_F(SideView, LinkMembersAreTheDeclaredTogglesInOrder) {
    const auto order = p.params_in_order();
    const std::vector<Member> side = members_of(p.side(Side::Left));
    const std::vector<Member> links = members_of(p.links());
    const std::vector<Member> const_links = members_of(cp.links());
    ASSERT_EQ(links.size(), k_side_param_count);
    for (std::size_t i = 0; i < k_side_param_count; ++i) {
        EXPECT_EQ(links[i].name, side[i].name);
        EXPECT_EQ(links[i].holder, holder_of(order[k_first_link_index + i])) << links[i].name;
        EXPECT_EQ(const_links[i].holder, links[i].holder) << links[i].name;
        EXPECT_TRUE(links[i].label.starts_with("Link ")) << links[i].label;
    }
    // These two are pinned by name as well, since a matching order alone does not show which field
    // a member refers to.
    EXPECT_EQ(&p.links().auto_knee_smooth, &p.link_auto_knee);
    EXPECT_EQ(&p.links().ratio_pct, &p.link_ratio_pct);
}

TEST_F(SideView, WritesThroughTheViewReachTheSet) {
    p.side(Side::Right).threshold_db.set_plain(-12.0);
    p.side(Side::Left).knee_mode.set_plain(2.0);
    p.links().threshold_db.set_plain(0.0);
    EXPECT_EQ(p.threshold_db_r.value(), -12.0);
    // The left threshold still holds its default of -30, so the write to the right side reached
    // that side only.
    EXPECT_EQ(p.threshold_db_l.value(), -30.0);
    EXPECT_EQ(p.knee_mode_l.index(), 2u);
    EXPECT_FALSE(p.link_threshold_db.value());
    EXPECT_EQ(cp.side(Side::Right).threshold_db.value(), -12.0);
}

}  // namespace
}  // namespace gyrastel
