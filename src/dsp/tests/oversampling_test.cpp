/*
 * Checks the oversampling cascades in three ways: against a plain scalar model fed the same
 * samples, against each other in their per-sample, block and side-by-side forms, and by measuring
 * the response of a single stage. One table of design coefficients serves the model, the
 * coefficient checks and the response limits. Filter state carries from call to call, so objects
 * that are compared must get the same samples in the same order. Comparisons between forms and
 * with the model are exact, while the DC and response tests use tolerances.
 */
#include <velmora-dsp/oversampling.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace velmora_dsp {
namespace {

// Tests that loop over this list take their coverage from it, so a new quality needs an entry here
// as well as in k_designs.
constexpr OversamplingQuality k_qualities[] = {
    OversamplingQuality::Economy, OversamplingQuality::Standard, OversamplingQuality::Ultra};

// The design coefficients per quality in increasing order (branch A takes
// the odd positions, branch B the even ones).
struct Design {
    OversamplingQuality quality;
    // The length must be even, and half of it is the section count of each branch: 6, 8 and 10
    // values give 3, 4 and 5 sections.
    std::vector<double> coefficients;
    // Used as a negative limit: 75.0 means that no measured point may rise above −75 dB plus the
    // tolerance of the test.
    double stopband_db;  // guaranteed attenuation from 0.55 pi to pi
};

// The place of the Ultra entry matters, because RefCascade::set_quality takes index 2 when it
// finds no match. Economy shows the split into branches: A gets 0.0667, 0.4422 and 0.7953, B gets
// 0.2358, 0.6346 and 0.9327.
const Design k_designs[] = {
    {OversamplingQuality::Economy,
     {0.06674646773288734, 0.23584401822541762, 0.4422096572523336, 0.6346481886362041,
      0.7952690238622315, 0.9326692627099901},
     75.0},
    {OversamplingQuality::Standard,
     {0.0397468526291536, 0.14749577785172366, 0.2955495010945971, 0.4542493816103822,
      0.6029062662702714, 0.7328858658889761, 0.8454124575611274, 0.9483348070761879},
     100.0},
    {OversamplingQuality::Ultra,
     {0.026280277370383145, 0.09999456220011818, 0.2078542573782802, 0.33334081139102545,
      0.4616700406069121, 0.5827346230951096, 0.6917230295682439, 0.7882893387925095,
      0.875328621231853, 0.9580617608216608},
     125.0},
};

// A plain scalar model of the cascades, written straight from their
// definition: sections w = x − a·s, y = s + a·w, s = w; up stage j turns
// each of its 2^j inputs into A(x) then B(x); down stage j turns each pair
// into 0.5·(A(even) + B(held)) and then holds the odd sample.
struct RefChain {
    // Five entries are what the ten Ultra coefficients need per branch; a longer design needs
    // larger arrays here first.
    std::array<double, 5> a{};
    // State belongs to a section's position, not to a quality. It survives a change of
    // coefficients, and sections at or beyond count stay frozen until a higher count brings them
    // back.
    std::array<double, 5> s{};
    std::size_t count = 0;
    // Each section is a first-order all-pass with a gain of 1 at DC: for a constant input of 1, s
    // settles at 1/(1 + a) and y = s + a·s = 1. From zero state the first output of a section is
    // a·x, so the first output of the chain is x times the product of its coefficients.
    double run(double x) {
        for (std::size_t k = 0; k < count; ++k) {
            // Keep the operations grouped as they are. A form that is equal on paper can round
            // differently and break the exact comparisons.
            const double w = x - a[k] * s[k];
            const double y = s[k] + a[k] * w;
            // The store comes last because y still needs the state of the previous call.
            s[k] = w;
            x = y;
        }
        return x;
    }
};

struct RefStage {
    RefChain branch_a;
    RefChain branch_b;
    // The odd sample of the previous pair, which gives branch B its delay of one oversampled
    // sample. It is used by down and stays zero in a cascade that runs up.
    double held = 0.0;
};

struct RefCascade {
    // Six stages allow factors up to 2^6 = 64. Both up and down index this array by stage without
    // checking n.
    std::array<RefStage, 6> stages;

    explicit RefCascade(OversamplingQuality q) { set_quality(q); }

    // Replaces coefficients and counts in all stages but leaves s and held alone, which lets the
    // scripted runs switch quality in mid-stream.
    void set_quality(OversamplingQuality q) {
        const Design* design = &k_designs[2];
        for (const auto& d : k_designs) {
            if (d.quality == q) {
                design = &d;
            }
        }
        for (auto& st : stages) {
            const std::size_t n = design->coefficients.size() / 2;
            st.branch_a.count = n;
            st.branch_b.count = n;
            // After a change to a shorter design the entries of a from n on keep their old values;
            // run stops at count and does not read them.
            for (std::size_t k = 0; k < n; ++k) {
                st.branch_a.a[k] = design->coefficients[2 * k];
                st.branch_b.a[k] = design->coefficients[2 * k + 1];
            }
        }
    }

    // Returns 2^n samples for one host sample, or just x when n is 0. With n = 2, stage 0 makes
    // {A(x), B(x)} and stage 1 runs both its branches on each of these in time order, which gives
    // four samples.
    std::vector<double> up(double x, unsigned n) {
        std::vector<double> v{x};
        for (unsigned j = 0; j < n; ++j) {
            std::vector<double> next;
            for (double in : v) {
                next.push_back(stages[j].branch_a.run(in));
                next.push_back(stages[j].branch_b.run(in));
            }
            v = next;
        }
        return v;
    }

    // Takes 2^n samples and returns one, running the stages in the reverse order of up. With n =
    // 2, stage 1 pairs v0 with the v3 held from the previous call, then v2 with v1, and keeps v3;
    // stage 0 reduces the two results to one.
    double down(std::vector<double> v, unsigned n) {
        // Testing before the decrement lets the unsigned index reach 0 and stop there without
        // wrapping. With n = 0 the loop is skipped and v[0] is returned as it came.
        for (unsigned j = n; j-- > 0;) {
            std::vector<double> next;
            for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
                auto& st = stages[j];
                next.push_back(0.5 * (st.branch_a.run(v[i]) + st.branch_b.run(st.held)));
                // Stored after branch B has run; otherwise B would get the odd sample of the
                // current pair and lose its delay.
                st.held = v[i + 1];
            }
            v = next;
        }
        return v[0];
    }
};

TEST(Oversampling, CoefficientSetsAreTheDesignsSplitIntoBranches) {
    for (const auto& d : k_designs) {
        const auto& set = half_band_coefficients(d.quality);
        const std::size_t n = d.coefficients.size() / 2;
        // ASSERT rather than EXPECT, because the loop below uses n to index the set.
        ASSERT_EQ(set.count, n);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ(set.branch_a[k], d.coefficients[2 * k]);
            EXPECT_EQ(set.branch_b[k], d.coefficients[2 * k + 1]);
        }
        // The objects start from a fixed quality, so for designs that differ from it the values
        // checked below must come from set_quality.
        Upsampler up(OversamplingQuality::Economy);
        Downsampler down;
        up.set_quality(d.quality);
        down.set_quality(d.quality);
        for (unsigned j = 0; j < k_max_oversampling_stages; ++j) {
            for (const HalfBandStage* st : {&up.stage(j), &down.stage(j)}) {
                EXPECT_EQ(st->count, n);
                for (std::size_t k = 0; k < n; ++k) {
                    // A stage keeps the two branches side by side: within a section, index 0 is
                    // branch A and index 1 is branch B.
                    EXPECT_EQ(st->coefficients[k][0], d.coefficients[2 * k]);
                    EXPECT_EQ(st->coefficients[k][1], d.coefficients[2 * k + 1]);
                }
            }
        }
    }
}

TEST(Oversampling, DefaultIsStandardAndUnknownQualityIsUltra) {
    // Four sections per branch identify Standard, whose design has eight coefficients.
    EXPECT_EQ(Upsampler{}.stage(0).count, 4u);
    EXPECT_EQ(Downsampler{}.stage(5).count, 4u);
    for (const int value : {2, 3, 7, 255}) {
        const auto q = static_cast<OversamplingQuality>(value);
        Upsampler up;
        Downsampler down;
        up.set_quality(q);
        down.set_quality(q);
        EXPECT_EQ(up.stage(3).count, 5u) << value;
        EXPECT_EQ(down.stage(3).count, 5u) << value;
        // Section 4 of branch B is position 2·4 + 1 = 9 in the design, so this is the last Ultra
        // coefficient.
        EXPECT_EQ(up.stage(0).coefficients[4][1], 0.9580617608216608);
        // Compares addresses: the call must return the Ultra set itself, not an equal copy.
        EXPECT_EQ(&half_band_coefficients(q), &half_band_coefficients(OversamplingQuality::Ultra));
    }
}

// One step of a scripted run: factor 2^stages and quality for a stretch of
// host samples; the optimised cascades must match the model bit for bit,
// including states carried across factor and quality changes.
struct Segment {
    // A stage count, not a factor: 3 means 8 oversampled samples per host sample, and 0 means that
    // no stage runs.
    unsigned stages;
    OversamplingQuality quality;
    int frames;
};

// clang-format off
const std::vector<Segment> k_scripts[] = {
    {{0, OversamplingQuality::Standard, 50}},
    {{1, OversamplingQuality::Economy, 300}},
    {{2, OversamplingQuality::Standard, 300}},
    {{3, OversamplingQuality::Ultra, 300}},
    {{4, OversamplingQuality::Economy, 200}},
    {{5, OversamplingQuality::Standard, 200}},
    {{6, OversamplingQuality::Ultra, 200}},
    // Economy to Ultra mid-stream picks up the stale (zero) states of
    // sections 4 and 5; back to Economy keeps them for later.
    {{6, OversamplingQuality::Economy, 100}, {6, OversamplingQuality::Ultra, 100},
     {6, OversamplingQuality::Economy, 50}, {6, OversamplingQuality::Ultra, 50}},
    // Stages that stop running keep their state until they run again.
    {{6, OversamplingQuality::Standard, 100}, {1, OversamplingQuality::Standard, 200},
     {0, OversamplingQuality::Standard, 20}, {6, OversamplingQuality::Standard, 100},
     {3, OversamplingQuality::Ultra, 50}, {5, OversamplingQuality::Economy, 50}},
};
// clang-format on

TEST(Oversampling, MatchesThePlainModelBitForBit) {
    // The fixed seed repeats the same noise on each run, so a failure at a given frame can be
    // reproduced.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (std::size_t s = 0; s < std::size(k_scripts); ++s) {
        SCOPED_TRACE(s);
        const auto& script = k_scripts[s];
        Upsampler up(script.front().quality);
        Downsampler down(script.front().quality);
        // Each direction has its own model, because up and down both move the branch states of a
        // stage and would disturb each other in a shared one.
        RefCascade ref_up(script.front().quality);
        RefCascade ref_down(script.front().quality);
        for (const auto& seg : script) {
            // In the first segment this repeats the quality given to the constructors; in later
            // ones it swaps coefficients under live state. The model must be switched at the same
            // point.
            up.set_quality(seg.quality);
            down.set_quality(seg.quality);
            ref_up.set_quality(seg.quality);
            ref_down.set_quality(seg.quality);
            const std::size_t len = std::size_t{1} << seg.stages;
            for (int f = 0; f < seg.frames; ++f) {
                const double x = noise(rng);
                // Sized for the largest factor, 2^6 = 64; only the first len samples are compared.
                std::array<double, 64> out{};
                up.process(x, seg.stages, out.data());
                const auto expected = ref_up.up(x, seg.stages);
                for (std::size_t i = 0; i < len; ++i) {
                    ASSERT_EQ(out[i], expected[i]) << "frame " << f << " sample " << i;
                }
                // Downsample an independent noise stream so that both
                // directions see arbitrary content.
                std::vector<double> hi(len);
                for (auto& v : hi) {
                    v = noise(rng);
                }
                ASSERT_EQ(down.process(hi.data(), seg.stages), ref_down.down(hi, seg.stages))
                    << "frame " << f;
            }
        }
    }
}

TEST(Oversampling, BlockFormsEqualPerSampleForms) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (const auto q : k_qualities) {
        for (unsigned n = 0; n <= k_max_oversampling_stages; ++n) {
            SCOPED_TRACE(testing::Message() << "quality " << int(q) << " stages " << n);
            const std::size_t frames = 37;
            // The shift multiplies by 2^n: 37 frames stay 37 samples at n = 0 and become 2368 at n
            // = 6.
            const std::size_t len = frames << n;
            std::vector<double> in(frames);
            for (auto& v : in) {
                v = noise(rng);
            }
            // One object per form, since each must see the input stream exactly once for the
            // states to stay in step.
            Upsampler a(q), b(q), c(q);
            std::vector<double> per_sample(len), block(len), in_place(len);
            for (int round = 0; round < 3; ++round) {  // states carry across blocks
                for (std::size_t f = 0; f < frames; ++f) {
                    a.process(in[f], n, per_sample.data() + (f << n));
                }
                b.process_block(in.data(), frames, n, block.data());
                // Puts the input at the end of the output buffer. Frame f is read at len − frames
                // + f and written from f·2^n, so output written frame by frame does not reach
                // unread input. For n = 1 the input sits at 37 to 73, and the last frame reads 73
                // before filling 72 and 73. For n = 0 input and output coincide. The copy is
                // repeated each round because the output has overwritten the input.
                std::copy(in.begin(), in.end(),
                          in_place.end() - static_cast<std::ptrdiff_t>(frames));
                c.process_block(in_place.data() + (len - frames), frames, n, in_place.data());
                ASSERT_EQ(block, per_sample);
                ASSERT_EQ(in_place, per_sample);
            }
            Downsampler d(q), e(q);
            for (int round = 0; round < 3; ++round) {
                std::vector<double> hi(len);
                for (auto& v : hi) {
                    v = noise(rng);
                }
                std::vector<double> expected(frames);
                // Must run before the block form, which writes its results over the start of hi.
                for (std::size_t f = 0; f < frames; ++f) {
                    expected[f] = d.process(hi.data() + (f << n), n);
                }
                e.process_block(hi.data(), frames, n);
                ASSERT_EQ(std::vector<double>(hi.begin(),
                                              hi.begin() + static_cast<std::ptrdiff_t>(frames)),
                          expected);
            }
        }
    }
}

// Cascades run side by side must give what each gives alone, also when
// their qualities differ (some stages then cannot be grouped).
TEST(Oversampling, SideBySideEqualsOneByOne) {
    struct Case {
        std::vector<OversamplingQuality> qualities;
        unsigned stages;
    };
    using Q = OversamplingQuality;
    const Case cases[] = {
        {{Q::Standard}, 6},
        {{Q::Economy, Q::Economy}, 3},
        {{Q::Ultra, Q::Ultra, Q::Ultra, Q::Ultra}, 6},
        {{Q::Economy, Q::Economy, Q::Economy, Q::Economy}, 5},
        {{Q::Standard, Q::Standard, Q::Standard, Q::Standard, Q::Standard, Q::Standard}, 4},
        {{Q::Economy, Q::Ultra, Q::Economy}, 5},
        {{Q::Standard, Q::Standard, Q::Ultra, Q::Standard}, 2},
        {{Q::Ultra, Q::Ultra}, 0},
    };
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (const auto& c : cases) {
        const std::size_t count = c.qualities.size();
        SCOPED_TRACE(testing::Message() << count << " cascades, stages " << c.stages);
        const std::size_t frames = 77;  // several cache chunks at 32x and 64x
        const std::size_t len = frames << c.stages;
        // These vectors are filled completely before pointers to their elements are taken, because
        // growth could move the objects.
        std::vector<Upsampler> ups_together, ups_alone;
        std::vector<Downsampler> downs_together, downs_alone;
        for (const auto q : c.qualities) {
            ups_together.emplace_back(q);
            ups_alone.emplace_back(q);
            downs_together.emplace_back(q);
            downs_alone.emplace_back(q);
        }
        for (int round = 0; round < 3; ++round) {
            std::vector<std::vector<double>> in(count, std::vector<double>(frames));
            std::vector<std::vector<double>> together(count, std::vector<double>(len));
            std::vector<std::vector<double>> alone(count, std::vector<double>(len));
            std::vector<Upsampler*> up_ptrs;
            std::vector<const double*> in_ptrs;
            std::vector<double*> out_ptrs;
            for (std::size_t k = 0; k < count; ++k) {
                for (auto& v : in[k]) {
                    v = noise(rng);
                }
                ups_alone[k].process_block(in[k].data(), frames, c.stages, alone[k].data());
                up_ptrs.push_back(&ups_together[k]);
                in_ptrs.push_back(in[k].data());
                out_ptrs.push_back(together[k].data());
            }
            upsample_blocks(up_ptrs.data(), in_ptrs.data(), out_ptrs.data(), count, frames,
                            c.stages);
            ASSERT_EQ(together, alone);

            std::vector<Downsampler*> down_ptrs;
            for (std::size_t k = 0; k < count; ++k) {
                // From here alone serves as downsampler input with fresh noise. It is copied to
                // together before the in-place call overwrites it.
                for (auto& v : alone[k]) {
                    v = noise(rng);
                }
                together[k] = alone[k];
                downs_alone[k].process_block(alone[k].data(), frames, c.stages);
                down_ptrs.push_back(&downs_together[k]);
                // Taken again after the assignment above, which may invalidate earlier pointers
                // into the vector.
                out_ptrs[k] = together[k].data();
            }
            downsample_blocks(down_ptrs.data(), out_ptrs.data(), count, frames, c.stages);
            for (std::size_t k = 0; k < count; ++k) {
                // The results are the first frames values of each buffer; what lies beyond them is
                // not compared.
                ASSERT_TRUE(std::equal(together[k].begin(),
                                       together[k].begin() + static_cast<std::ptrdiff_t>(frames),
                                       alone[k].begin()))
                    << k;
            }
        }
    }
}

// Bit patterns, so that −0 and +0 count as different.
bool same_bits(const double* a, const double* b, std::size_t n) {
    // n counts doubles, not bytes, and the values must be contiguous. That also holds for the
    // states arrays passed by their first element.
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// Side by side, cascades at rest given a block of +0 (a sidechain with
// nothing connected, digital silence) skip their filters; the bits of the
// output and of every state must still be those of a cascade that runs,
// including −0 input, a tail still ringing after a signal, and a signal
// arriving after a rest.
TEST(Oversampling, SideBySideOnZerosEqualsOneByOneBitForBit) {
    enum class Feed { Noise, Zeros, NegativeZeros, NoiseThenZeros, ZerosThenNoise };
    struct Case {
        const char* name;
        std::vector<Feed> feeds;
        OversamplingQuality quality;
        unsigned stages;
    };
    using F = Feed;
    using Q = OversamplingQuality;
    const Case cases[] = {
        {"sidechain not connected", {F::Noise, F::Noise, F::Zeros, F::Zeros}, Q::Standard, 3},
        {"all silent", {F::Zeros, F::Zeros, F::Zeros, F::Zeros}, Q::Ultra, 6},
        {"negative zeros", {F::NegativeZeros, F::Zeros, F::NegativeZeros, F::Noise}, Q::Economy, 2},
        {"ringing tails",
         {F::NoiseThenZeros, F::Zeros, F::NoiseThenZeros, F::Noise},
         Q::Standard,
         6},
        {"signal after a rest", {F::ZerosThenNoise, F::Noise, F::ZerosThenNoise}, Q::Ultra, 1},
        {"one of two silent", {F::Zeros, F::Noise}, Q::Economy, 4},
    };
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = c.feeds.size();
        const std::size_t frames = 45;
        const std::size_t len = frames << c.stages;
        std::vector<Upsampler> together(count, Upsampler(c.quality));
        std::vector<Upsampler> alone(count, Upsampler(c.quality));
        // Four rounds give NoiseThenZeros one round of signal and three of decay, and
        // ZerosThenNoise two rounds at rest and two of signal.
        for (int round = 0; round < 4; ++round) {
            std::vector<std::vector<double>> in(count, std::vector<double>(frames));
            for (std::size_t k = 0; k < count; ++k) {
                const Feed f = c.feeds[k];
                const bool signal = f == F::Noise || (f == F::NoiseThenZeros && round == 0) ||
                                    (f == F::ZerosThenNoise && round >= 2);
                for (auto& v : in[k]) {
                    // In the model's arithmetic +0 into a section at rest leaves everything at +0,
                    // so skipping it changes nothing. With −0, w = −0 − a·0 = −0 goes into the
                    // state, although y = 0 + a·(−0) is still +0. A skip that treated −0 like +0
                    // would therefore leave different state bits.
                    v = signal ? noise(rng) : (f == F::NegativeZeros ? -0.0 : 0.0);
                }
            }
            // Prefilled with 1.0, so a cascade that skips its filters without writing its zeros is
            // caught.
            std::vector<std::vector<double>> out_together(count, std::vector<double>(len, 1.0));
            std::vector<std::vector<double>> out_alone(count, std::vector<double>(len));
            std::vector<Upsampler*> ups;
            std::vector<const double*> ins;
            std::vector<double*> outs;
            for (std::size_t k = 0; k < count; ++k) {
                alone[k].process_block(in[k].data(), frames, c.stages, out_alone[k].data());
                ups.push_back(&together[k]);
                ins.push_back(in[k].data());
                outs.push_back(out_together[k].data());
            }
            upsample_blocks(ups.data(), ins.data(), outs.data(), count, frames, c.stages);
            for (std::size_t k = 0; k < count; ++k) {
                SCOPED_TRACE(testing::Message() << "round " << round << " cascade " << k);
                ASSERT_TRUE(same_bits(out_together[k].data(), out_alone[k].data(), len));
                // Goes through all stages, including those from c.stages up, which have to match
                // as well.
                for (unsigned j = 0; j < k_max_oversampling_stages; ++j) {
                    // Two branches times the maximum section count, so sections above the count of
                    // the current quality are compared too.
                    ASSERT_TRUE(same_bits(&together[k].stage(j).states[0][0],
                                          &alone[k].stage(j).states[0][0],
                                          2 * k_max_allpass_sections))
                        << "stage " << j;
                }
            }
        }
    }
}

TEST(Oversampling, FactorOnePassesSamplesUnchanged) {
    Upsampler up;
    Downsampler down;
    // Very small and large values are included to show up scaling or an added offset on the path.
    for (const double x : {0.0, 1.0, -0.5, 1e-300, 3.25e10}) {
        double out = 0.0;
        up.process(x, 0, &out);
        EXPECT_EQ(out, x);
        EXPECT_EQ(down.process(&x, 0), x);
    }
    // Nothing ran, so no state moved.
    for (unsigned j = 0; j < k_max_oversampling_stages; ++j) {
        EXPECT_EQ(up.stage(j).states[0][0], 0.0);
        EXPECT_EQ(down.stage(j).held, 0.0);
    }
}

TEST(Oversampling, DcRoundTripConvergesToOne) {
    for (const auto q : k_qualities) {
        for (unsigned n = 1; n <= k_max_oversampling_stages; ++n) {
            SCOPED_TRACE(testing::Message() << "quality " << int(q) << " stages " << n);
            Upsampler up(q);
            Downsampler down(q);
            std::array<double, 64> hi{};
            double y = 0.0;
            // Stage 0 settles slowest, as it runs once per host sample. A state decays by its
            // coefficient at each run, and even for the largest one 0.958^2000 is below 1e-36.
            for (int f = 0; f < 2000; ++f) {
                up.process(1.0, n, hi.data());
                y = down.process(hi.data(), n);
            }
            // Each branch has a DC gain of 1, so each down stage gives 0.5·(1 + 1) = 1 and the
            // gain does not depend on n.
            EXPECT_NEAR(y, 1.0, 1e-12);
            for (std::size_t i = 0; i < (std::size_t{1} << n); ++i) {
                EXPECT_NEAR(hi[i], 1.0, 1e-12);
            }
        }
    }
}

TEST(Oversampling, ResetZeroesStatesAndKeepsCoefficients) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Upsampler up(OversamplingQuality::Economy);
    Downsampler down(OversamplingQuality::Economy);
    std::array<double, 64> hi{};
    // Noise through six stages fills the states of the whole cascade, so a stage missed by reset
    // would show up below.
    for (int f = 0; f < 100; ++f) {
        up.process(noise(rng), 6, hi.data());
        (void)down.process(hi.data(), 6);
    }
    up.reset();
    down.reset();
    // The reference is a new object of the same quality; a reset that fell back to another quality
    // would give different output.
    Upsampler fresh_up(OversamplingQuality::Economy);
    Downsampler fresh_down(OversamplingQuality::Economy);
    for (int f = 0; f < 50; ++f) {
        const double x = noise(rng);
        std::array<double, 64> a{}, b{};
        up.process(x, 6, a.data());
        fresh_up.process(x, 6, b.data());
        ASSERT_EQ(a, b);
        // a equals b at this point, so a difference here can only come from the downsamplers
        // themselves.
        ASSERT_EQ(down.process(a.data(), 6), fresh_down.process(b.data(), 6));
    }
}

// The frequency response of one stage's half-band filter
// H(z) = 0.5·(A(z²) + z⁻¹·B(z²)), from its impulse response h.
struct Response {
    // Taps at the oversampled rate, with even indices from branch A and odd ones from branch B.
    std::vector<double> h;

    // omega is in radians per oversampled sample, so pi is half the oversampled rate. The sum of
    // h[n]·e^{-jωn} is evaluated directly, which allows any frequency instead of a fixed grid.
    double magnitude_db(double omega) const {
        // e^{-jωn} by rotation: accurate to ~1e-12 over these lengths,
        // far below the −125 dB (5.6e-7) being measured.
        const std::complex<double> step = std::polar(1.0, -omega);
        std::complex<double> phasor = 1.0;
        std::complex<double> sum = 0.0;
        for (const double v : h) {
            sum += v * phasor;
            phasor *= step;
        }
        // A sum of exactly zero gives minus infinity, which the search for the highest stopband
        // value can take.
        return 20.0 * std::log10(std::abs(sum));
    }
};

constexpr std::size_t k_impulse_length = 4096;  // the slowest pole has decayed below 1e-30

// From the upsampler: an impulse becomes A's impulse response on the even
// and B's on the odd oversampled samples; the interpolator has gain 2.
Response upsampler_response(OversamplingQuality q) {
    Upsampler up(q);
    Response r;
    // Each call yields two taps, so half the impulse length in calls fills h.
    for (std::size_t i = 0; i < k_impulse_length / 2; ++i) {
        double out[2];
        up.process(i == 0 ? 1.0 : 0.0, 1, out);
        // The factor 0.5 removes the gain of 2, so that both directions are measured against the
        // same limits. For Economy the first tap is 0.5 · 0.0667 · 0.4422 · 0.7953, about 0.0117.
        r.h.push_back(0.5 * out[0]);
        r.h.push_back(0.5 * out[1]);
    }
    return r;
}

// From the downsampler: an impulse on an even input gives 0.5·A's impulse
// response, one on an odd input 0.5·B's one output later.
Response downsampler_response(OversamplingQuality q) {
    // Two instances keep the branches apart: an even impulse excites only A and an odd one only B.
    Downsampler even(q), odd(q);
    std::vector<double> e, o;
    // Runs one step past half the length, because the loop below reads up to o[2048].
    for (std::size_t m = 0; m <= k_impulse_length / 2; ++m) {
        const double pair_even[2] = {m == 0 ? 1.0 : 0.0, 0.0};
        const double pair_odd[2] = {0.0, m == 0 ? 1.0 : 0.0};
        e.push_back(even.process(pair_even, 1));
        o.push_back(odd.process(pair_odd, 1));
    }
    Response r;
    for (std::size_t m = 0; m < k_impulse_length / 2; ++m) {
        r.h.push_back(e[m]);
        // The output is y[m] = Σ h[k]·x[2m − k], so an impulse at x[0] shows h[2m] at output m,
        // and one at x[1] shows h[2m + 1] at output m + 1. o[0] is 0, since held was still zero,
        // and is left out.
        r.h.push_back(o[m + 1]);
    }
    return r;
}

TEST(Oversampling, StageResponseMeetsItsDesign) {
    constexpr double pi = std::numbers::pi;
    // Loosens the stopband limit slightly: Economy has to stay at or below −74.95 dB.
    constexpr double k_tolerance_db = 0.05;
    for (const auto& d : k_designs) {
        for (const bool from_down : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "quality " << int(d.quality) << (from_down ? " down" : " up"));
            const Response r =
                from_down ? downsampler_response(d.quality) : upsampler_response(d.quality);
            // Shows that cutting the response off here loses nothing that matters. The last tap
            // comes from branch B, which holds the largest coefficient of each design and so
            // decays slowest.
            ASSERT_LT(std::abs(r.h.back()), 1e-30);

            double worst_stop = -1000.0;
            for (int i = 0; i <= 1800; ++i) {
                // Steps of 0.00025 pi from the stopband edge to pi, both ends included; i = 900
                // lands on 0.775 pi.
                const double omega = pi * (0.55 + 0.45 * i / 1800.0);
                worst_stop = std::max(worst_stop, r.magnitude_db(omega));
            }
            EXPECT_LE(worst_stop, -d.stopband_db + k_tolerance_db);

            double worst_pass = 0.0;
            for (int i = 0; i <= 450; ++i) {
                const double omega = pi * 0.45 * i / 450.0;
                // The absolute value catches gain as well as loss. With two all-pass branches the
                // squared magnitudes at ω and pi − ω add up to 1, so 75 dB of attenuation leaves a
                // passband error far below 0.01 dB.
                worst_pass = std::max(worst_pass, std::abs(r.magnitude_db(omega)));
            }
            EXPECT_LE(worst_pass, 0.01);
            // At pi/2, z² is −1 and each section gives (a − 1)/(1 − a) = −1. Both branches have
            // the same section count, so they agree in sign and |H| = |1 − j|/2 = 0.7071, or
            // −3.0103 dB, whatever the coefficients are.
            EXPECT_NEAR(r.magnitude_db(pi / 2), -3.0103, 0.001);
        }
    }
}

}  // namespace
}  // namespace velmora_dsp
