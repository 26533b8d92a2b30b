/*
 * Checks the library's tempo divisions (labels, lengths in whole notes and index mapping) against
 * a table written out by hand. The table's rows drive the tests in two ways: their fractions give
 * the expected doubles, and their labels are parsed a second time into exact fractions, so a slip
 * in a label, a length or the position of an entry shows up as a disagreement. Order and
 * membership are judged on reduced integer fractions, where rounding cannot hide or invent a
 * difference. The last two tests pin the named values and what happens to indices outside the
 * list.
 */
#include <velmora-dsp/tempo_division.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <utility>

namespace velmora_dsp {
namespace {

// One expected entry. The fraction is the length itself, not the label's spelling: "1/128T" is two
// thirds of 1/128, so its row says 1/192. The ordering test reads rows by array position, so a row
// must stand at the position its index names.
struct DivisionRow {
    int index;
    const char* label;
    std::int64_t numerator;  // length in whole notes = numerator / denominator
    std::int64_t denominator;
};

// Every division with its exact length, in index order.
// clang-format off
constexpr DivisionRow k_rows[] = {
        {0, "1/256", 1, 256},
        {1, "1/128T", 1, 192},
        {2, "1/128", 1, 128},
        {3, "1/64T", 1, 96},
        {4, "3/256", 3, 256},
        {5, "1/64", 1, 64},
        {6, "1/32T", 1, 48},
        {7, "1/32", 1, 32},
        {8, "1/16T", 1, 24},
        {9, "3/64", 3, 64},
        {10, "1/16", 1, 16},
        {11, "5/64", 5, 64},
        {12, "1/8T", 1, 12},
        {13, "3/32", 3, 32},
        {14, "7/64", 7, 64},
        {15, "1/8", 1, 8},
        {16, "9/64", 9, 64},
        {17, "5/32", 5, 32},
        {18, "1/4T", 1, 6},
        {19, "11/64", 11, 64},
        {20, "3/16", 3, 16},
        {21, "13/64", 13, 64},
        {22, "7/32", 7, 32},
        {23, "15/64", 15, 64},
        {24, "1/4", 1, 4},
        {25, "17/64", 17, 64},
        {26, "9/32", 9, 32},
        {27, "19/64", 19, 64},
        {28, "5/16", 5, 16},
        {29, "21/64", 21, 64},
        {30, "1/2T", 1, 3},
        {31, "11/32", 11, 32},
        {32, "23/64", 23, 64},
        {33, "3/8", 3, 8},
        {34, "25/64", 25, 64},
        {35, "13/32", 13, 32},
        {36, "27/64", 27, 64},
        {37, "7/16", 7, 16},
        {38, "29/64", 29, 64},
        {39, "15/32", 15, 32},
        {40, "31/64", 31, 64},
        {41, "1/2", 1, 2},
        {42, "33/64", 33, 64},
        {43, "17/32", 17, 32},
        {44, "35/64", 35, 64},
        {45, "9/16", 9, 16},
        {46, "37/64", 37, 64},
        {47, "19/32", 19, 32},
        {48, "39/64", 39, 64},
        {49, "5/8", 5, 8},
        {50, "41/64", 41, 64},
        {51, "21/32", 21, 32},
        {52, "1T", 2, 3},
        {53, "43/64", 43, 64},
        {54, "11/16", 11, 16},
        {55, "45/64", 45, 64},
        {56, "23/32", 23, 32},
        {57, "47/64", 47, 64},
        {58, "3/4", 3, 4},
        {59, "49/64", 49, 64},
        {60, "25/32", 25, 32},
        {61, "51/64", 51, 64},
        {62, "13/16", 13, 16},
        {63, "53/64", 53, 64},
        {64, "27/32", 27, 32},
        {65, "55/64", 55, 64},
        {66, "7/8", 7, 8},
        {67, "57/64", 57, 64},
        {68, "29/32", 29, 32},
        {69, "59/64", 59, 64},
        {70, "15/16", 15, 16},
        {71, "61/64", 61, 64},
        {72, "31/32", 31, 32},
        {73, "63/64", 63, 64},
        {74, "1/1", 1, 1},
        {75, "65/64", 65, 64},
        {76, "33/32", 33, 32},
        {77, "67/64", 67, 64},
        {78, "17/16", 17, 16},
        {79, "69/64", 69, 64},
        {80, "35/32", 35, 32},
        {81, "71/64", 71, 64},
        {82, "9/8", 9, 8},
        {83, "73/64", 73, 64},
        {84, "37/32", 37, 32},
        {85, "75/64", 75, 64},
        {86, "19/16", 19, 16},
        {87, "77/64", 77, 64},
        {88, "39/32", 39, 32},
        {89, "79/64", 79, 64},
        {90, "5/4", 5, 4},
        {91, "81/64", 81, 64},
        {92, "41/32", 41, 32},
        {93, "83/64", 83, 64},
        {94, "21/16", 21, 16},
        {95, "85/64", 85, 64},
        {96, "2T", 4, 3},
        {97, "43/32", 43, 32},
        {98, "87/64", 87, 64},
        {99, "11/8", 11, 8},
        {100, "89/64", 89, 64},
        {101, "45/32", 45, 32},
        {102, "91/64", 91, 64},
        {103, "23/16", 23, 16},
        {104, "93/64", 93, 64},
        {105, "47/32", 47, 32},
        {106, "95/64", 95, 64},
        {107, "3/2", 3, 2},
        {108, "97/64", 97, 64},
        {109, "49/32", 49, 32},
        {110, "99/64", 99, 64},
        {111, "25/16", 25, 16},
        {112, "101/64", 101, 64},
        {113, "51/32", 51, 32},
        {114, "103/64", 103, 64},
        {115, "13/8", 13, 8},
        {116, "105/64", 105, 64},
        {117, "53/32", 53, 32},
        {118, "107/64", 107, 64},
        {119, "27/16", 27, 16},
        {120, "109/64", 109, 64},
        {121, "55/32", 55, 32},
        {122, "111/64", 111, 64},
        {123, "7/4", 7, 4},
        {124, "113/64", 113, 64},
        {125, "57/32", 57, 32},
        {126, "115/64", 115, 64},
        {127, "29/16", 29, 16},
        {128, "117/64", 117, 64},
        {129, "59/32", 59, 32},
        {130, "119/64", 119, 64},
        {131, "15/8", 15, 8},
        {132, "121/64", 121, 64},
        {133, "61/32", 61, 32},
        {134, "123/64", 123, 64},
        {135, "31/16", 31, 16},
        {136, "125/64", 125, 64},
        {137, "63/32", 63, 32},
        {138, "127/64", 127, 64},
        {139, "2/1", 2, 1},
        {140, "9/4", 9, 4},
        {141, "5/2", 5, 2},
        {142, "4T", 8, 3},
        {143, "11/4", 11, 4},
        {144, "3/1", 3, 1},
        {145, "13/4", 13, 4},
        {146, "7/2", 7, 2},
        {147, "15/4", 15, 4},
        {148, "4/1", 4, 1},
};
// clang-format on

// A reduced fraction with exact integer arithmetic.
struct Fraction {
    // In lowest terms when built through of(). The defaulted equality compares n and d separately,
    // so an unreduced 2/4 would not equal 1/2.
    std::int64_t n;
    std::int64_t d;
    static Fraction of(std::int64_t n, std::int64_t d) {
        // For 2/384 the divisor is 2 and the result 1/192. std::gcd is never negative, so the sign
        // of d is kept; n and d must not both be zero, or the division below is by zero.
        const std::int64_t g = std::gcd(n, d);
        return {n / g, d / g};
    }
    bool operator==(const Fraction&) const = default;
    // Cross-multiplying avoids division: 1/192 < 1/128 becomes 1 * 128 < 1 * 192. This holds only
    // for positive denominators.
    bool operator<(const Fraction& o) const { return n * o.d < o.n * d; }
};

// The length a label denotes: "n/d" is n/d of a whole note, "n/1" and "n"
// are n, a trailing T takes two thirds.
Fraction length_of_label(const std::string& label) {
    std::string s = label;
    // back() on an empty string is undefined, hence the check first.
    const bool triplet = !s.empty() && s.back() == 'T';
    if (triplet) {
        s.pop_back();
    }
    const auto slash = s.find('/');
    // Without a slash, find() gives npos and substr(0, npos) is the whole text, so "4T", with its
    // T removed, yields 4. A part with no digits makes stoll throw, which fails the running test.
    const std::int64_t n = std::stoll(s.substr(0, slash));
    // The npos case has to be split off: npos + 1 wraps to 0, so "4" would be read again as its
    // own denominator and give 4/4.
    const std::int64_t d = slash == std::string::npos ? 1 : std::stoll(s.substr(slash + 1));
    // "1/4T" becomes 2/12, reduced to 1/6; "4T" becomes 8/3.
    return triplet ? Fraction::of(2 * n, 3 * d) : Fraction::of(n, d);
}

TEST(TempoDivision, EveryIndexHasItsLabelAndExactLength) {
    // An ASSERT, so a count mismatch ends the test before any row index is used on the library's
    // arrays.
    ASSERT_EQ(std::size(k_rows), k_tempo_division_count);
    for (const auto& row : k_rows) {
        // The EXPECT checks let the loop run on after a failure; the trace says which row failed.
        SCOPED_TRACE(row.label);
        const auto d = static_cast<TempoDivision>(row.index);
        EXPECT_EQ(division_label(d), row.label);
        // The array is read directly as well as through the function, so the two must agree.
        EXPECT_EQ(k_tempo_division_labels[static_cast<std::size_t>(row.index)], row.label);
        // The nearest double to the fraction: one correctly rounded quotient.
        const double expected =
            static_cast<double>(row.numerator) / static_cast<double>(row.denominator);
        // Exact equality is intended. Both integers are exact as doubles, so the quotient is
        // rounded just once.
        EXPECT_EQ(division_whole_notes(d), expected);
        EXPECT_EQ(k_tempo_division_whole_notes[static_cast<std::size_t>(row.index)], expected);
        // Ties the label to the handwritten fraction: "1T" parses to 2/3, as its row says.
        EXPECT_EQ(length_of_label(row.label), Fraction::of(row.numerator, row.denominator));
        // Labels are NUL-terminated literals, usable as C strings.
        EXPECT_EQ(division_label(d).data()[division_label(d).size()], '\0');
    }
}

TEST(TempoDivision, OrderedByStrictlyIncreasingLength) {
    // Comparing neighbours is enough, since "less than" is transitive. It also rules out two
    // entries of equal length.
    for (std::size_t i = 1; i < std::size(k_rows); ++i) {
        const Fraction a = length_of_label(k_rows[i - 1].label);
        const Fraction b = length_of_label(k_rows[i].label);
        EXPECT_TRUE(a < b) << k_rows[i - 1].label << " before " << k_rows[i].label;
        // The stored doubles must stay strictly apart too, not only the exact fractions.
        EXPECT_LT(k_tempo_division_whole_notes[i - 1], k_tempo_division_whole_notes[i]);
    }
}

// The set is: every multiple of 1/64 up to 2, plus 1/256, 3/256 and 1/128,
// the triplets of 1/128 up to 4, and 9/4 to 4 in steps of 1/4.
TEST(TempoDivision, SetIsExactlyTheDescribedLengths) {
    // Pairs sort by numerator first, not by length. That is fine for comparing sets, as long as
    // each pair is reduced.
    std::set<std::pair<std::int64_t, std::int64_t>> expected;
    auto add = [&](Fraction f) { expected.insert({f.n, f.d}); };
    // Reduction turns 32/64 into {1, 2} and 128/64 into {2, 1}, matching the labels "1/2" and
    // "2/1".
    for (int k = 1; k <= 128; ++k) {
        add(Fraction::of(k, 64));
    }
    add(Fraction::of(1, 256));
    add(Fraction::of(3, 256));
    add(Fraction::of(1, 128));
    // Triplets of 2^e whole notes, 1/128 (e = -7) up to 4 (e = 2).
    for (int e = -7; e <= 2; ++e) {
        // Shifting by a negative count is undefined, so the power goes into n or d by its sign: e
        // = -7 gives 1/128 and adds 1/192, e = 2 gives 4/1 and adds 8/3.
        const std::int64_t n = e >= 0 ? std::int64_t{1} << e : 1;
        const std::int64_t d = e < 0 ? std::int64_t{1} << -e : 1;
        add(Fraction::of(2 * n, 3 * d));
    }
    // Starts at 9 because 8/4 is 2, already added as 128/64. With 128 + 3 + 10 + 8 lengths the set
    // has 149 members, one per row.
    for (int k = 9; k <= 16; ++k) {
        add(Fraction::of(k, 4));
    }
    std::set<std::pair<std::int64_t, std::int64_t>> actual;
    for (const auto& row : k_rows) {
        const Fraction f = length_of_label(row.label);
        // Equal lengths would merge here unnoticed; the ordering test is what excludes them.
        actual.insert({f.n, f.d});
    }
    EXPECT_EQ(actual, expected);
}

TEST(TempoDivision, NamedValuesAndDefault) {
    EXPECT_EQ(division_label(k_default_tempo_division), "1/8");
    // Pins the number as well as the label, so inserting an entry before "1/8" fails here.
    EXPECT_EQ(static_cast<int>(k_default_tempo_division), 15);
    EXPECT_EQ(division_whole_notes(TempoDivision{12}), 1.0 / 12.0);
    EXPECT_EQ(division_label(TempoDivision{12}), "1/8T");
    EXPECT_EQ(division_whole_notes(TempoDivision::last), 4.0);
    EXPECT_EQ(division_label(TempoDivision::last), "4/1");
    EXPECT_EQ(division_label(TempoDivision::first), "1/256");
    EXPECT_EQ(division_whole_notes(TempoDivision{142}), 8.0 / 3.0);
}

TEST(TempoDivision, PlainIndexOutsideTheListBecomesTheFirst) {
    struct Case {
        // 64 bits wide, so the all-ones case below reaches the function at full width.
        std::uint64_t index;
        int expected;
    };
    // 148 is the last index in the list and 149 the first beyond it, which falls back to 0, as
    // does the largest 64-bit value.
    const Case cases[] = {{0, 0},   {1, 1},   {15, 15}, {148, 148},
                          {149, 0}, {255, 0}, {256, 0}, {~std::uint64_t{0}, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(division_from_index(c.index)), c.expected) << c.index;
    }
    // A value that is not a division at all reads as the first.
    EXPECT_EQ(division_label(TempoDivision{200}), "1/256");
    // This value is built directly, without division_from_index, so the lookup itself has to
    // handle it.
    EXPECT_EQ(division_whole_notes(TempoDivision{200}), 1.0 / 256.0);
}

}  // namespace
}  // namespace velmora_dsp
