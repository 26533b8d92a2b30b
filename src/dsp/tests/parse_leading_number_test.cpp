#include <velmora-dsp/parse_leading_number.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace velmora_dsp {
namespace {

struct Case {
    std::string text;
    std::optional<double> expected;
};

const Case k_cases[] = {
    // Signs, exponents and a leading '.' are never part of the number.
    {"-3 dB", 3.0},
    {".5", 5.0},
    {"A=440.5Hz", 440.5},
    {"1.2.3", 1.2},
    {"12.", 12.0},
    {"1e5", 1.0},
    {"-0.25", 0.25},
    {"+7", 7.0},
    // White space around the number, ASCII and Unicode.
    {"  7  ", 7.0},
    {"\t\n\v\f\r7\r\n", 7.0},
    {"\u00A0\u3000"
     "42\u2009ms\u202F",
     42.0},
    // No digit at all.
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"Hz", std::nullopt},
    {"-.", std::nullopt},
    {"\u00A0", std::nullopt},
    // The run is digits with at most one '.'; text after it is ignored.
    {"0", 0.0},
    {"007.50x", 7.5},
    {"1,5", 1.0},
    {"3/4", 3.0},
    {"abc 2.5 def 9", 2.5},
    {"12..5", 12.0},
    {"0.1", 0.1},
    {"\xff\xfe 8", 8.0},  // malformed UTF-8 before the number
    // Beyond the double range: too large reads infinity, too small 0.
    {std::string(400, '9'), std::numeric_limits<double>::infinity()},
    {"0." + std::string(400, '0') + "1", 0.0},
    {"123456789012345678901234567890", 123456789012345678901234567890.0},
};

TEST(ParseLeadingNumber, Cases) {
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_leading_number(c.text), c.expected);
    }
}

// A comma-decimal C locale (as GTK may install) must not change the result.
TEST(ParseLeadingNumber, IndependentOfTheCLocale) {
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8", "C"};
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : locales) {
        if (std::setlocale(LC_NUMERIC, name) == nullptr) {
            continue;
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(parse_leading_number("A=440.5Hz"), 440.5);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
}  // namespace velmora_dsp
