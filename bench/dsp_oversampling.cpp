// Prints what the signal library's filters and delay line cost and how the
// oversampling stages respond: passband ripple, stopband attenuation and
// group delay per quality; nanoseconds per host sample per factor for the
// per-sample and block forms; the cascade share of one engine frame at
// each factor (four upsamplers, two downsamplers); delay-line growth and
// clear times.

#include <velmora-dsp/lookahead_delay.hpp>
#include <velmora-dsp/oversampling.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

using namespace velmora_dsp;

namespace {

// Feeds impulses and noise through the resampling classes, and ramps and constants through the
// delay line, then prints tables of the results. The response tables come from impulse responses
// collected sample by sample, which transfer evaluates at chosen frequencies for both gain and
// group delay. The speed tables pass lambdas to ns_per_call, and the timed loops store a value in
// g_sink so that their work has a visible effect. main runs the four reports in order, and only
// print_engine_share can turn the exit status to failure. The delay-line report comes last because
// it starts background release, which nothing here stops.
constexpr OversamplingQuality k_qualities[] = {
    OversamplingQuality::Economy, OversamplingQuality::Standard, OversamplingQuality::Ultra};
// Any value other than the first two prints as Ultra, so a new quality needs its own case here as
// well as an entry in k_qualities.
const char* name(OversamplingQuality q) {
    switch (q) {
        case OversamplingQuality::Economy:
            return "Economy";
        case OversamplingQuality::Standard:
            return "Standard";
        default:
            return "Ultra";
    }
}

// Keeps results alive so the optimiser cannot drop the work.
volatile double g_sink = 0.0;

// Evaluates the sum of h[n]·e^{-jωn} directly at one frequency, so each call costs one pass over
// h. With weighted set it also stores the same sum with each term multiplied by n, which
// group_delay needs; a null pointer skips only that store. For h = {0.5, 0.5} at ω = 0 the sum is
// 1 and the weighted sum 0.5, a delay of half a sample.
std::complex<double> transfer(const std::vector<double>& h, double omega,
                              std::complex<double>* weighted) {
    const std::complex<double> step = std::polar(1.0, -omega);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    std::complex<double> nsum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        sum += h[n] * phasor;
        nsum += static_cast<double>(n) * h[n] * phasor;
        // Turning the phasor by a fixed step replaces a sine and cosine per tap. Its rounding
        // error grows with n, but stays tiny over the 4096 taps used here.
        phasor *= step;
    }
    if (weighted != nullptr) {
        *weighted = nsum;
    }
    return sum;
}

// Group delay in samples: Re(Σ n h[n] e^{-jωn} / Σ h[n] e^{-jωn}).
double group_delay(const std::vector<double>& h, double omega) {
    std::complex<double> nsum;
    const std::complex<double> sum = transfer(h, omega, &nsum);
    // The quotient means nothing where the response is zero, so ask only for frequencies that the
    // filter passes.
    return (nsum / sum).real();
}

// A response of exactly zero gives minus infinity. The stopband search copes with that because its
// maximum starts from a finite floor.
double magnitude_db(const std::vector<double>& h, double omega) {
    return 20.0 * std::log10(std::abs(transfer(h, omega, nullptr)));
}

// One stage's half-band response 0.5·(A(z²) + z⁻¹B(z²)) at the higher rate.
std::vector<double> stage_impulse(OversamplingQuality q) {
    // A new upsampler starts without history, so its output is the impulse response alone. Each of
    // the 2048 inputs yields two samples, giving 4096 taps; anything that rings longer is cut off.
    Upsampler up(q);
    std::vector<double> h;
    for (int i = 0; i < 2048; ++i) {
        double out[2];
        up.process(i == 0 ? 1.0 : 0.0, 1, out);
        // An interpolator has a gain of 2 to make up for the inserted zeros. Halving brings the
        // passband to 0 dB, so the ripple can be read as a distance from zero.
        h.push_back(0.5 * out[0]);
        h.push_back(0.5 * out[1]);
    }
    return h;
}

// Up by 2^n and straight back down, at the host rate.
std::vector<double> round_trip_impulse(OversamplingQuality q, unsigned n) {
    Upsampler up(q);
    Downsampler down(q);
    std::vector<double> h;
    // One host sample becomes 2^n samples, so this buffer allows n up to 6.
    double hi[64];
    for (int i = 0; i < 4096; ++i) {
        up.process(i == 0 ? 1.0 : 0.0, n, hi);
        // No scaling is applied here: up and down together should return the signal at its own
        // level, and a gain error would show as ripple.
        h.push_back(down.process(hi, n));
    }
    return h;
}

void print_responses() {
    constexpr double pi = std::numbers::pi;
    fmt::print("One 2x stage (ω in radians per sample of the higher rate):\n");
    fmt::print("{:<9} {:>16} {:>16} {:>12} {:>14} {:>14} {:>14}\n", "quality", "ripple ≤0.45π dB",
               "stopband ≥0.55π", "at π/2 dB", "delay ω=0", "delay ω=0.25π", "delay ω=0.45π");
    for (const auto q : k_qualities) {
        const auto h = stage_impulse(q);
        double ripple = 0.0;
        for (int i = 0; i <= 900; ++i) {
            // Takes the largest deviation from 0 dB in either direction, over 901 points from 0 to
            // 0.45π.
            ripple = std::max(ripple, std::abs(magnitude_db(h, pi * 0.45 * i / 900.0)));
        }
        // The search keeps the highest level between 0.55π and π, so the figure is the worst case
        // and more negative is better. Its step of 0.000125π is a quarter of the passband step,
        // which catches narrower peaks.
        double stop = -1000.0;
        for (int i = 0; i <= 3600; ++i) {
            stop = std::max(stop, magnitude_db(h, pi * (0.55 + 0.45 * i / 3600.0)));
        }
        fmt::print(
            "{:<9} {:>16.3e} {:>13.2f} dB {:>12.4f} {:>10.3f} smp {:>10.3f} smp {:>10.3f} smp\n",
            name(q), ripple, stop, magnitude_db(h, pi / 2), group_delay(h, 1e-9),
            group_delay(h, 0.25 * pi), group_delay(h, 0.45 * pi));
    }
    fmt::print("\nUp and down again, group delay in host samples (at 48 kHz):\n");
    fmt::print("{:<9} {:>6} {:>10} {:>10} {:>10} {:>10} {:>14}\n", "quality", "factor", "DC",
               "1 kHz", "10 kHz", "20 kHz", "ripple ≤20k dB");
    for (const auto q : k_qualities) {
        for (unsigned n = 1; n <= k_max_oversampling_stages; ++n) {
            const auto h = round_trip_impulse(q, n);
            // Converts hertz to radians per host sample: 1000 Hz gives about 0.131 and 20 kHz
            // about 2.618, below the limit of π.
            auto w = [](double hz) { return 2.0 * std::numbers::pi * hz / 48000.0; };
            double ripple = 0.0;
            for (int i = 0; i <= 200; ++i) {
                ripple = std::max(ripple, std::abs(magnitude_db(h, w(20000.0 * i / 200.0))));
            }
            fmt::print("{:<9} {:>5}x {:>10.3f} {:>10.3f} {:>10.3f} {:>10.3f} {:>14.3e}\n", name(q),
                       1u << n, group_delay(h, 1e-9), group_delay(h, w(1000)),
                       group_delay(h, w(10000)), group_delay(h, w(20000)), ripple);
        }
    }
}

// Calls run eight times, once untimed, and divides the fastest timed run by calls_per_run, which
// must match the work done in run. The minimum is used because interruptions only add time. With
// 20480 calls, a best run of 2048000 ns gives 100 ns. Filter state carries over from run to run.
template <class F>
double ns_per_call(std::size_t calls_per_run, F&& run) {
    using clock = std::chrono::steady_clock;
    run();  // warm-up
    double best = 1e300;
    for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = clock::now();
        run();
        const auto t1 = clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    return best / static_cast<double>(calls_per_run);
}

void print_speed() {
    constexpr std::size_t frames = 512;
    constexpr int blocks = 40;
    // The fixed seed gives every run of the same build the same input, so timings can be compared.
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    std::vector<double> in(frames);
    for (auto& v : in) {
        v = noise(rng);
    }
    // Sized for the largest factor; smaller factors use only the first frames * len values.
    std::vector<double> hi(frames * k_max_oversampling_factor);

    fmt::print(
        "\nCascade cost, ns per host sample per signal (best of 7 runs of {} blocks of {}):\n",
        blocks, frames);
    fmt::print("{:<9} {:>6} {:>10} {:>10} {:>10} {:>10} {:>16}\n", "quality", "factor", "up/sample",
               "up/block", "down/smp", "down/block", "engine frame ns");
    for (const auto q : k_qualities) {
        // Starts at 0, so the 1x row shows what the calls cost when there is no stage to run.
        for (unsigned n = 0; n <= k_max_oversampling_stages; ++n) {
            const std::size_t len = std::size_t{1} << n;
            Upsampler up(q);
            Downsampler down(q);
            const double up_sample = ns_per_call(frames * blocks, [&] {
                for (int b = 0; b < blocks; ++b) {
                    for (std::size_t f = 0; f < frames; ++f) {
                        // Host sample f owns the len values from f * len on: at 4x, sample 3 fills
                        // 12 to 15.
                        up.process(in[f], n, hi.data() + f * len);
                    }
                }
                g_sink = hi[len - 1];
            });
            const double up_block = ns_per_call(frames * blocks, [&] {
                for (int b = 0; b < blocks; ++b) {
                    up.process_block(in.data(), frames, n, hi.data());
                }
                g_sink = hi[len - 1];
            });
            // Downsampling consumes its buffer, so each run refills it from
            // a copy; the copy is timed apart and taken off.
            std::vector<double> source(hi.begin(),
                                       hi.begin() + static_cast<std::ptrdiff_t>(frames * len));
            std::vector<double> work(source.size());
            // Must repeat exactly the copy made inside the block measurement below, or the
            // subtraction would take off the wrong amount.
            const double copy = ns_per_call(frames * blocks, [&] {
                for (int b = 0; b < blocks; ++b) {
                    std::copy(source.begin(), source.end(), work.begin());
                    g_sink = work[b];
                }
            });
            const double down_sample = ns_per_call(frames * blocks, [&] {
                double acc = 0.0;
                for (int b = 0; b < blocks; ++b) {
                    for (std::size_t f = 0; f < frames; ++f) {
                        // Works straight from source, so no copy is timed and none is taken off.
                        acc += down.process(source.data() + f * len, n);
                    }
                }
                g_sink = acc;
            });
            // The two timings are separate measurements, so noise can make the difference negative
            // when the filter work is small; it is then shown as 0.
            const double down_block =
                std::max(0.0, ns_per_call(frames * blocks, [&] {
                                  for (int b = 0; b < blocks; ++b) {
                                      std::copy(source.begin(), source.end(), work.begin());
                                      down.process_block(work.data(), frames, n);
                                  }
                                  g_sink = work[0];
                              }) - copy);
            fmt::print("{:<9} {:>5}x {:>10.1f} {:>10.1f} {:>10.1f} {:>10.1f} {:>9.0f} / {:.0f}\n",
                       name(q), len, up_sample, up_block, down_sample, down_block,
                       4 * up_sample + 2 * down_sample, 4 * up_block + 2 * down_block);
        }
    }
    fmt::print(
        "(engine frame: four upsamplers and two downsamplers per stereo host frame, per-sample / "
        "block "
        "forms)\n");
}

// The engine's cascade work for one block: four upsamplers (main and
// sidechain, left and right) and two downsamplers, run side by side.
// A bound far above any healthy figure (25 times the measured one): only a
// pathological regression, such as lost vectorisation or denormal stalls,
// crosses it.
constexpr double k_catastrophic_frame_ns = 50000.0;

// Unlike print_speed, which multiplies single-signal costs, this times the signals processed
// together by one call. It returns false if any row exceeds the bound, yet still prints the
// remaining rows. At 48 kHz a frame lasts about 20833 ns, so the bound is roughly 2.4 times real
// time.
bool print_engine_share() {
    bool healthy = true;
    constexpr std::size_t frames = 512;
    constexpr int blocks = 40;
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    std::vector<std::vector<double>> in(4, std::vector<double>(frames));
    for (auto& ch : in) {
        for (auto& v : ch) {
            v = noise(rng);
        }
    }
    std::vector<std::vector<double>> hi(4, std::vector<double>(frames * k_max_oversampling_factor));
    // A stereo input with nothing on the sidechain: its two cascades see
    // blocks of +0 and rest.
    const std::vector<double> silence(frames, 0.0);
    fmt::print(
        "\nEngine cascades side by side (4 up + 2 down per stereo frame), ns per host frame\n"
        "(4 up, no sidechain: the sidechain's two inputs silent):\n");
    fmt::print("{:<9} {:>6} {:>12} {:>12} {:>12} {:>20}\n", "quality", "factor", "4 up", "2 down",
               "total", "4 up, no sidechain");
    for (const auto q : k_qualities) {
        for (unsigned n = 1; n <= k_max_oversampling_stages; ++n) {
            std::array<Upsampler, 4> ups{Upsampler(q), Upsampler(q), Upsampler(q), Upsampler(q)};
            std::array<Downsampler, 2> downs{Downsampler(q), Downsampler(q)};
            // The same index in the three pointer arrays selects one signal's filter state, input
            // and output, so their order must agree.
            Upsampler* up_ptrs[4] = {&ups[0], &ups[1], &ups[2], &ups[3]};
            Downsampler* down_ptrs[2] = {&downs[0], &downs[1]};
            const double* in_ptrs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
            double* out_ptrs[4] = {hi[0].data(), hi[1].data(), hi[2].data(), hi[3].data()};
            const double up = ns_per_call(frames * blocks, [&] {
                for (int b = 0; b < blocks; ++b) {
                    upsample_blocks(up_ptrs, in_ptrs, out_ptrs, 4, frames, n);
                }
                g_sink = hi[3][7];
            });
            // A second, new set is needed: the filters above have carried noise on all four
            // signals, and their leftover state would keep the silent pair from starting at rest.
            std::array<Upsampler, 4> rest_ups{Upsampler(q), Upsampler(q), Upsampler(q),
                                              Upsampler(q)};
            Upsampler* rest_ptrs[4] = {&rest_ups[0], &rest_ups[1], &rest_ups[2], &rest_ups[3]};
            const double* stereo_ptrs[4] = {in[0].data(), in[1].data(), silence.data(),
                                            silence.data()};
            const double up_stereo = ns_per_call(frames * blocks, [&] {
                for (int b = 0; b < blocks; ++b) {
                    // Overwrites the same outputs. The first two inputs are unchanged, so hi[0]
                    // and hi[1] still hold upsampled noise for the downsampling below, while the
                    // last two now come from silence.
                    upsample_blocks(rest_ptrs, stereo_ptrs, out_ptrs, 4, frames, n);
                }
                g_sink = hi[3][7];
            });
            const std::size_t len = frames << n;
            std::vector<std::vector<double>> work(2, std::vector<double>(len));
            const double copy = ns_per_call(frames * blocks, [&] {
                for (int b = 0; b < blocks; ++b) {
                    std::copy(hi[0].begin(), hi[0].begin() + static_cast<std::ptrdiff_t>(len),
                              work[0].begin());
                    std::copy(hi[1].begin(), hi[1].begin() + static_cast<std::ptrdiff_t>(len),
                              work[1].begin());
                    g_sink = work[1][b];
                }
            });
            double* bufs[2] = {work[0].data(), work[1].data()};
            // Downsampling works in place, so both channels are refilled before every block and
            // the copy time measured above is removed, with the result held at 0 or more.
            const double down = std::max(
                0.0,
                ns_per_call(frames * blocks, [&] {
                    for (int b = 0; b < blocks; ++b) {
                        std::copy(hi[0].begin(), hi[0].begin() + static_cast<std::ptrdiff_t>(len),
                                  work[0].begin());
                        std::copy(hi[1].begin(), hi[1].begin() + static_cast<std::ptrdiff_t>(len),
                                  work[1].begin());
                        downsample_blocks(down_ptrs, bufs, 2, frames, n);
                    }
                    g_sink = work[1][0];
                }) - copy);
            fmt::print("{:<9} {:>5}x {:>12.0f} {:>12.0f} {:>12.0f} {:>20.0f}\n", name(q), 1u << n,
                       up, down, up + down, up_stereo);
            // Only the case with all four inputs active is checked; the silent-sidechain figure is
            // informational.
            if (up + down > k_catastrophic_frame_ns) {
                fmt::print("FAIL: {} at {}x takes {:.0f} ns per frame, above {:.0f}\n", name(q),
                           1u << n, up + down, k_catastrophic_frame_ns);
                healthy = false;
            }
        }
    }
    return healthy;
}

// The steps build on one another: line is grown, written for the first time, cleared while dirty,
// cleared again with nothing new in it, then filled twice more to compare clearing without and
// with background release.
void print_delay_line() {
    using clock = std::chrono::steady_clock;
    auto ms_since = [](clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    };
    fmt::print("\nDelay line (four channels):\n");
    auto t0 = clock::now();
    LookaheadDelay line;
    fmt::print("  new (4 x 8 MiB):                         {:8.3f} ms\n", ms_since(t0));
    t0 = clock::now();
    line.ensure_capacity(98304000);  // 32 s at 64x of 48 kHz
    // Each sample is an 8-byte double, so the size times 8 over 1048576 is MiB per channel;
    // 134217728 samples would print 1024.
    fmt::print("  grow to {} samples (4 x {} MiB): {:8.3f} ms\n", line.size(),
               line.size() * 8 / 1048576, ms_since(t0));
    // That is 3072000 periods, about 23 MiB written per channel, the amount named in the clear
    // label below.
    constexpr std::uint64_t written = 48000 * 64;  // one second at 64x
    t0 = clock::now();
    for (std::uint64_t t = 0; t < written; ++t) {
        const double x = static_cast<double>(t & 1023);
        line.write4(x, x, x, x);
        g_sink = line.read4(2000.5)[1];
        line.advance();
    }
    // Milliseconds times 1e6 are nanoseconds: 30.72 ms over 3072000 periods is 10 ns each.
    const double first_touch = ms_since(t0) * 1e6 / static_cast<double>(written);
    fmt::print("  write4 + read4 + advance, fresh pages:    {:8.2f} ns per sample period\n",
               first_touch);
    {
        // A minimum-size ring after one full pass: every page in place.
        LookaheadDelay small;
        for (std::uint64_t t = 0; t < small.size(); ++t) {
            small.write4(1.0, 1.0, 1.0, 1.0);
            small.advance();
        }
        t0 = clock::now();
        for (std::uint64_t t = 0; t < written; ++t) {
            const double x = static_cast<double>(t & 1023);
            small.write4(x, x, x, x);
            g_sink = small.read4(2000.5)[1];
            small.advance();
        }
        const double steady = ms_since(t0) * 1e6 / static_cast<double>(written);
        fmt::print("  write4 + read4 + advance, pages in place: {:8.2f} ns per sample period\n",
                   steady);
    }
    t0 = clock::now();
    line.clear();
    fmt::print("  clear after 1 s at 64x (4 x 23 MiB dirty): {:8.3f} ms\n", ms_since(t0));
    t0 = clock::now();
    // Nothing was written since the previous clear, so this shows the cost of the call when there
    // is nothing to wipe.
    line.clear();
    fmt::print("  clear of a clean line:                    {:8.3f} ms\n", ms_since(t0));
    // A long run at 64x leaves whole rings written; clearing them costs
    // the caller the page freeing unless background release runs.
    constexpr std::uint64_t many = std::uint64_t{1} << 24;  // 4 x 128 MiB
    // The count is below the capacity requested above, so a pass never wraps and each write lands
    // in a different slot. Both calls run before t0 is set, which keeps the filling out of the
    // clear times.
    auto write_many = [&] {
        for (std::uint64_t t = 0; t < many; ++t) {
            line.write4(1.0, 2.0, 3.0, 4.0);
            line.advance();
        }
    };
    write_many();
    t0 = clock::now();
    line.clear();
    fmt::print("  clear after 4 x 128 MiB written, in place: {:8.3f} ms\n", ms_since(t0));
    // Started only now, so that every earlier clear is measured with the caller doing the work
    // itself.
    LookaheadDelay::start_background_release();
    write_many();
    t0 = clock::now();
    line.clear();
    fmt::print("  the same with background release:         {:8.3f} ms\n", ms_since(t0));
}

}  // namespace

int main() {
    print_responses();
    print_speed();
    // The result is kept rather than acted on at once, so the delay-line figures are printed even
    // after a failure.
    const bool healthy = print_engine_share();
    print_delay_line();
    return healthy ? 0 : 1;
}
