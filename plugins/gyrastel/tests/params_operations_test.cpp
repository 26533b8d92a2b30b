// The Params operations over the effect's set: lookup by id, the value
// rules per kind, formatting, smoothers, and whole-set collection.

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gyrastel {
namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();
constexpr std::uint32_t k_unknown_id = 0x123456;

// Ids are written out as literals instead of being read from the set, so a changed id makes these
// tests fail rather than follow it.
constexpr std::uint32_t k_input_gain_l = 0x2D31A9;
constexpr std::uint32_t k_filter_freq_l = 0xB35706;
constexpr std::uint32_t k_filter_note_l = 0xB468C7;
constexpr std::uint32_t k_threshold_l = 0xB4E548;
constexpr std::uint32_t k_feedback_auto_mod_l = 0x682A7C;
constexpr std::uint32_t k_feedback_division_l = 0x1D053F;
constexpr std::uint32_t k_feedback_delay_pitch_l = 0xB0DDDC;
constexpr std::uint32_t k_link_ratio = 0x42EFC9;
constexpr std::uint32_t k_dc_coupling = 0x33859E;
constexpr std::uint32_t k_lookahead = 0x1D2113;
constexpr std::uint32_t k_auto_knee_smooth_l = 0x1921D5;
constexpr std::uint32_t k_master_tuning = 0x324CC8;

class ParamsOperations : public ::testing::Test {
protected:
    // Shared like the plugin shares it; reached through the interface where
    // the block driver and editor context do.
    std::shared_ptr<GyrastelParams> set = std::make_shared<GyrastelParams>();
    // Bound to the object that set owns, so set must stay declared above it. Both names reach the
    // same values, and each test gets a new fixture and therefore a set at its defaults.
    quelm_params::Params& params = *set;
};

TEST_F(ParamsOperations, UnknownIdsGiveNoneAndChangeNothing) {
    // Taken before any write, so that the comparison at the end covers the whole set and would
    // catch a stray write to some other parameter.
    const quelm_params::CollectedValues before = params.collect_values();
    EXPECT_EQ(params.get_plain(k_unknown_id), std::nullopt);
    EXPECT_EQ(params.get_normalized(k_unknown_id), std::nullopt);
    EXPECT_EQ(params.format_value(k_unknown_id, 1.0), std::nullopt);
    EXPECT_EQ(params.set_normalized_get_plain(k_unknown_id, 1.0), std::nullopt);
    EXPECT_EQ(params.set_normalized_get_normalized(k_unknown_id, 1.0), std::nullopt);
    params.set_plain(k_unknown_id, 1.0);
    params.set_normalized(k_unknown_id, 1.0);
    // Meter ids and the reserved top byte are not parameters either.
    params.set_plain(0x1000000, 1.0);
    // Input Gain L with one bit of the top byte set. A lookup that masked that byte off would
    // match it and store 5.0, which the final comparison would show.
    params.set_plain(k_input_gain_l | 0x1000000u, 5.0);
    EXPECT_EQ(params.get_plain(0x1000059), std::nullopt);
    EXPECT_EQ(params.get_plain(0), std::nullopt);
    const quelm_params::CollectedValues after = params.collect_values();
    EXPECT_EQ(after.ids, before.ids);
    EXPECT_EQ(after.values, before.values);
    EXPECT_FALSE(set->find(k_unknown_id).has_value());
}

struct PlainCase {
    std::string label;
    std::uint32_t id;
    double in;
    // What get_plain must return after the write. For an ignored input this is the value that was
    // there before.
    double stored;
};

// Enums round and clamp to a valid index, and NaN becomes index 0. Floats clamp finite input but
// ignore NaN and infinities. Bools are on only strictly above 0.5.
TEST_F(ParamsOperations, SetPlainRulesPerKind) {
    // Rows run in order on one set, so they can't be reordered freely. Threshold starts at -30,
    // and NaN leaves it there; -100 clamps to -60, which the +inf row then expects to find; -12.25
    // is stored and survives -inf; 3 clamps to 0.
    const std::vector<PlainCase> cases = {
        {"enum past the end", k_lookahead, 9.0, 6.0},
        {"enum negative", k_lookahead, -3.0, 0.0},
        {"enum half rounds up", k_lookahead, 2.5, 3.0},
        {"enum NaN", k_lookahead, k_nan, 0.0},
        {"enum +inf", k_lookahead, k_inf, 6.0},
        {"enum -inf", k_lookahead, -k_inf, 0.0},
        {"enum huge", k_feedback_division_l, 1e300, 148.0},
        {"float NaN ignored", k_threshold_l, k_nan, -30.0},
        {"float below range", k_threshold_l, -100.0, -60.0},
        {"float +inf ignored", k_threshold_l, k_inf, -60.0},
        {"float inside", k_threshold_l, -12.25, -12.25},
        {"float -inf ignored", k_threshold_l, -k_inf, -12.25},
        {"float above range", k_threshold_l, 3.0, 0.0},
        {"bool half is off", k_dc_coupling, 0.5, 0.0},
        {"bool above half", k_dc_coupling, 0.51, 1.0},
        {"bool NaN is off", k_dc_coupling, k_nan, 0.0},
        {"bool +inf", k_dc_coupling, k_inf, 1.0},
        {"bool negative", k_dc_coupling, -7.0, 0.0},
        {"listed-id float", k_auto_knee_smooth_l, 50.0, 20.0},
    };
    for (const PlainCase& c : cases) {
        params.set_plain(c.id, c.in);
        EXPECT_EQ(params.get_plain(c.id), c.stored) << c.label;
    }
}

TEST_F(ParamsOperations, NormalizedRulesPerKind) {
    // Compared with a tolerance because the conversion there and back need not be exact in
    // floating point. The third check reads the typed field, proving that a write by id reaches
    // the same storage.
    params.set_normalized(k_filter_freq_l, 0.5);
    EXPECT_NEAR(*params.get_plain(k_filter_freq_l), 632.4555320336759, 1e-9);
    EXPECT_NEAR(*params.get_normalized(k_filter_freq_l), 0.5, 1e-12);
    EXPECT_NEAR(set->filter_freq_hz_l.value(), 632.4555320336759, 1e-9);

    params.set_normalized(k_dc_coupling, 0.5);  // denormalize rounds 0.5 up
    EXPECT_EQ(params.get_plain(k_dc_coupling), 1.0);
    EXPECT_EQ(params.get_normalized(k_dc_coupling), 1.0);
    // The same 0.5 that switched the parameter on through the normalized path switches it off
    // here, since a plain value must exceed one half.
    params.set_plain(k_dc_coupling, 0.5);
    EXPECT_EQ(params.get_plain(k_dc_coupling), 0.0);
    EXPECT_EQ(params.get_normalized(k_dc_coupling), 0.0);

    // Enum written as index / (count - 1), as the editor does.
    params.set_normalized(k_lookahead, 4.0 / 6.0);
    EXPECT_EQ(params.get_plain(k_lookahead), 4.0);
    EXPECT_EQ(params.get_normalized(k_lookahead), 4.0 / 6.0);
    params.set_normalized(k_lookahead, k_nan);
    EXPECT_EQ(params.get_plain(k_lookahead), 0.0);
    params.set_normalized(k_lookahead, k_inf);
    EXPECT_EQ(params.get_plain(k_lookahead), 6.0);

    // The combined forms.
    EXPECT_EQ(params.set_normalized_get_plain(k_threshold_l, 0.25), -45.0);
    EXPECT_EQ(params.set_normalized_get_normalized(k_threshold_l, 0.75), 0.75);
    EXPECT_EQ(params.get_plain(k_threshold_l), -15.0);
    EXPECT_EQ(params.set_normalized_get_plain(k_lookahead, 0.5), 3.0);
    // Returns the normalized form of what was stored, not the argument: 0.2 rounds to off and
    // comes back as 0.0.
    EXPECT_EQ(params.set_normalized_get_normalized(k_link_ratio, 0.2), 0.0);
    // A NaN normalized value counts as 0.
    EXPECT_EQ(params.set_normalized_get_plain(k_threshold_l, k_nan), -60.0);
}

struct FormatCase {
    std::uint32_t id;
    double v;
    std::string text;
};

TEST_F(ParamsOperations, FormatValueOfGivenValues) {
    // An enum index past the end is not clamped as set_plain does: 99 reads "Off", while set_plain
    // would store 6, shown as "20 ms". The frequency unit is picked before rounding, so 999.6
    // stays "1000 Hz". The dash literal is split in two because its last hex escape would
    // otherwise swallow the digits of 60.
    const std::vector<FormatCase> cases = {
        {k_lookahead, 99.0, "Off"},
        {k_lookahead, 6.0, "20 ms"},
        {k_lookahead, 5.5, "20 ms"},
        {k_lookahead, -1.0, "Off"},
        {k_lookahead, k_nan, "Off"},
        {k_feedback_delay_pitch_l, 48.0, "C4"},
        {k_feedback_delay_pitch_l, 145.0, "C8"},
        {k_filter_note_l, 57.0, "A4"},
        {k_feedback_division_l, 15.0, "1/8"},
        {k_feedback_division_l, 149.0, "1/256"},
        {k_link_ratio, 0.6, "On"},
        {k_link_ratio, 0.5, "Off"},
        {k_threshold_l, -30.0, "-30.0 dB"},
        {k_filter_freq_l, 1500.0, "1.5 kHz"},
        {k_filter_freq_l, 999.6, "1000 Hz"},
        {k_auto_knee_smooth_l, 0.5, "500 ms"},
        {k_auto_knee_smooth_l, 2.0, "2.00 s"},
        {k_master_tuning, 440.0, "440 Hz"},
        {0x8F62A3, 0.75, "75%"},  // Feed Mix L
        // These hold percent values directly while declaring Percent: the
        // generic text is a hundred times the value.
        {k_feedback_auto_mod_l, 100.0, "10000%"},
        {0x7EC55C, 1.0, "Negative"},  // Ratio Polarity R
        {0x34A09B, 2.0,
         "\xE2\x80\x93"
         "60dB"},  // Output Gain Mode L
    };
    for (const FormatCase& c : cases) {
        // std::hex prints the id in the form used by the constants above, so a failing row can be
        // found by searching for it.
        EXPECT_EQ(params.format_value(c.id, c.v), c.text) << std::hex << c.id << " " << c.v;
    }
    // format_value shows the given value, not the stored one.
    EXPECT_EQ(params.get_plain(k_lookahead), 0.0);
}

TEST_F(ParamsOperations, DefaultsNamedInTheTable) {
    EXPECT_EQ(params.get_plain(k_filter_note_l), 57.0);
    EXPECT_EQ(params.format_value(k_filter_note_l, *params.get_plain(k_filter_note_l)), "A4");
    EXPECT_EQ(params.get_plain(k_feedback_delay_pitch_l), 48.0);
    EXPECT_EQ(params.format_value(k_feedback_delay_pitch_l, 48.0), "C4");
    EXPECT_EQ(params.get_plain(k_feedback_division_l), 15.0);
    EXPECT_EQ(params.format_value(k_feedback_division_l, 15.0), "1/8");
    // The typed field must agree with the id-based reads, here as an unsigned index instead of a
    // double.
    EXPECT_EQ(set->feedback_delay_division_l.index(), 15u);
}

TEST_F(ParamsOperations, CollectValuesInDeclarationOrder) {
    const quelm_params::CollectedValues v = params.collect_values();
    ASSERT_EQ(v.ids.size(), 132u);
    ASSERT_EQ(v.values.size(), 132u);
    // Fixed positions at the start, middle and end pin the order itself. The loop below only shows
    // that two listings agree, which they would also do if both were reordered.
    EXPECT_EQ(v.ids[0], 0x2D31A9u);
    EXPECT_EQ(v.values[0], 0.0);
    EXPECT_EQ(v.ids[1], 0x2D2837u);
    EXPECT_EQ(v.values[1], 0.0);
    EXPECT_EQ(v.ids[2], 0x5BF693u);
    EXPECT_EQ(v.values[2], 2.0);
    EXPECT_EQ(v.ids[22], 0x7EC55Cu);  // Ratio Polarity R before L
    EXPECT_EQ(v.ids[23], 0x7EB59Eu);
    EXPECT_EQ(v.ids[131], 0xFFE0C0u);
    EXPECT_EQ(v.values[131], 1.0);
    const std::vector<quelm_params::ParamInfo> infos = params.param_infos();
    for (std::size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(v.ids[i], infos[i].id);
    }
}

TEST_F(ParamsOperations, SetPlainManyRestoresACollectedState) {
    // Move every parameter away from its default, collect, and load the
    // pairs into a fresh set as a state load does.
    for (const quelm_params::ParamRef& ref : set->params_in_order()) {
        // Discrete kinds round the 0.3: lookahead gets 0.3 * 6 = 1.8, stored as 2. What is
        // collected is therefore already a storable value, and the reload can be compared exactly.
        ref.set_normalized(0.3);
    }
    const quelm_params::CollectedValues saved = params.collect_values();
    std::vector<std::pair<std::uint32_t, double>> pairs;
    for (std::size_t i = 0; i < saved.ids.size(); ++i) {
        pairs.emplace_back(saved.ids[i], saved.values[i]);
    }
    GyrastelParams loaded;
    loaded.set_plain_many(pairs);
    // Writing values leaves the smoothers where they were, so without this call current would not
    // have to match the loaded threshold.
    loaded.snap_smoothers();
    const quelm_params::CollectedValues restored = loaded.collect_values();
    EXPECT_EQ(restored.ids, saved.ids);
    EXPECT_EQ(restored.values, saved.values);
    EXPECT_EQ(loaded.threshold_db_l.smoother().current, loaded.threshold_db_l.value());

    // Pairs apply in list order: the last pair for an id wins; unknown ids
    // are skipped.
    const std::vector<std::pair<std::uint32_t, double>> ordered = {
        {k_threshold_l, -10.0}, {k_unknown_id, 3.0}, {k_threshold_l, -20.0}};
    loaded.set_plain_many(ordered);
    EXPECT_EQ(loaded.threshold_db_l.value(), -20.0);
    // An empty list is a valid load and leaves the stored values as they are.
    loaded.set_plain_many({});
    EXPECT_EQ(loaded.threshold_db_l.value(), -20.0);
}

TEST_F(ParamsOperations, ParamInfosAppendAndMeters) {
    // Starts with one placeholder entry to show that the call appends instead of replacing: 1 +
    // 132 = 133 entries, with the first parameter at index 1 and the last at 132.
    std::vector<quelm_params::ParamInfo> infos(1);
    params.append_param_infos(infos);
    ASSERT_EQ(infos.size(), 133u);
    EXPECT_EQ(infos[1].name, "Input Gain L");
    EXPECT_EQ(infos[132].name, "Oversampling Quality");
    EXPECT_EQ(params.count(), 132u);
    EXPECT_EQ(params.meter_ids().size(), 90u);
    EXPECT_FALSE(params.reserved_query());
    EXPECT_TRUE(params.reserved_bytes().empty());
    params.reserved_action();
    params.validate_ids();  // passes for this set
}

TEST_F(ParamsOperations, SampleRateAndSnapTouchEveryFloatSmoother) {
    // Set by hand to two different values, so the checks below can tell that a sample rate change
    // clears the target but keeps current.
    set->threshold_db_l.smoother().current = -45.0;
    set->threshold_db_l.smoother().target = -10.0;
    params.set_sample_rate(48000.0);
    for (const quelm_params::ParamRef& ref : set->params_in_order()) {
        const quelm_params::FloatParam* f = ref.as_float();
        // Enum and bool parameters give null here; they have no float smoother to check.
        if (f == nullptr) {
            continue;
        }
        SCOPED_TRACE(f->info().name);
        const quelm_params::Smoother& s = f->smoother();
        EXPECT_EQ(s.sample_rate, 48000.0);
        EXPECT_TRUE(std::isnan(s.target));
        if (s.style == quelm_params::SmoothingStyle::Exponential) {
            // At 48000 Hz the time constant is 240 samples, or 5 ms, so each step covers about
            // 0.4% of the remaining distance. Equality is exact, so the smoother's formula has to
            // round the same way. The other styles use 1.0.
            EXPECT_EQ(s.coefficient, 1.0 - std::exp(-1.0 / 240.0));
        } else {
            EXPECT_EQ(s.coefficient, 1.0);
        }
    }
    EXPECT_EQ(set->threshold_db_l.smoother().current, -45.0);  // kept

    params.set_plain(k_threshold_l, -20.0);
    // set_plain has changed the value, but the smoother still sits at -45 until snap_smoothers
    // moves it to -20 in one go.
    EXPECT_EQ(set->threshold_db_l.smoother().current, -45.0);
    params.snap_smoothers();
    EXPECT_EQ(set->threshold_db_l.smoother().current, -20.0);
    EXPECT_TRUE(std::isnan(set->threshold_db_l.smoother().target));
    // The engine's per-sample step from a snapped smoother stays put.
    EXPECT_EQ(set->threshold_db_l.next_smoothed(), -20.0f);
}

// Bad input never crashes and never leaves a value outside its range.
TEST_F(ParamsOperations, EveryParameterSurvivesBadInput) {
    // Besides NaN and infinities, this holds 2^32 and its negative, which do not fit a 32-bit
    // index, a subnormal number, and negative zero.
    const std::vector<double> bad = {k_nan,        k_inf,         -k_inf, 1e308, -1e308,
                                     4294967296.0, -4294967296.0, 1e-320, -0.0};
    for (const quelm_params::ParamRef& ref : set->params_in_order()) {
        const quelm_params::ParamInfo& info = ref.info();
        SCOPED_TRACE(info.name);
        // The limits come from each parameter's own range, so one loop serves floats, enums and
        // bools alike, and a newly added parameter is covered without editing the test.
        const quelm_params::ValueBounds b = info.range.value_bounds();
        for (const double v : bad) {
            params.set_plain(info.id, v);
            // Dereferencing is valid because the id comes from the set itself. The value is read
            // after every write, so one bad input can't be hidden by the next.
            const double plain = *params.get_plain(info.id);
            EXPECT_TRUE(std::isfinite(plain));
            EXPECT_GE(plain, b.lo);
            EXPECT_LE(plain, b.hi);
            // Formatting gets the raw bad value, not the stored one. Only the presence of a text
            // is required; its wording is left open.
            EXPECT_TRUE(params.format_value(info.id, v).has_value());
            params.set_normalized(info.id, v);
            const double t = *params.get_normalized(info.id);
            // A NaN would fail this comparison as well, so no separate finiteness check is needed
            // for the normalized value.
            EXPECT_GE(t, 0.0);
            EXPECT_LE(t, 1.0);
        }
    }
}

}  // namespace
}  // namespace gyrastel
