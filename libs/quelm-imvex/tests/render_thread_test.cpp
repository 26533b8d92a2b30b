// The render thread's mailbox, wake counter, resize clamp, failure paths
// and bounded shutdown, over a backend that fails on demand.

#include <quelm-imvex/render_thread.hpp>

#include "fake_backend.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

using namespace quelm_imvex_test;
using quelm_imvex::RenderState;
using quelm_imvex::RenderThread;

// Both pointers are shared with the fake backend, so what it recorded can still be read after the
// render thread has ended or been detached.
struct Fixture {
    std::shared_ptr<FakeGpu> gpu = std::make_shared<FakeGpu>();
    std::shared_ptr<std::atomic<bool>> lost = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<RenderThread> spawn(std::uint32_t w = 320, std::uint32_t h = 200) {
        return RenderThread::spawn_with(fake_factory(gpu), w, h, lost);
    }
    // Polls once a millisecond for up to five seconds and needs an exact match. A state that is
    // entered and left between two polls is missed, so wait only for states the thread stays in.
    static bool wait_state(const RenderThread& t, RenderState s) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (t.state() != s) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST(RenderThread, FramesSubmittedWhileBusyMergeIntoOne) {
    Fixture f;
    // Closed before the thread exists, so the first render call is certain to block inside the
    // fake, after it has counted its entry.
    f.gpu->gate_closed = true;
    auto t = f.spawn();
    ASSERT_TRUE(t);
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::ready));
    t->submit(tagged_frame(1));
    // Once the render call has been entered, frame 1 is out of the mailbox. Without this wait,
    // frames 2 to 4 could merge with frame 1 and a second drawn frame would never come.
    ASSERT_TRUE(f.gpu->wait_for([&] { return f.gpu->renders_entered == 1; }));
    // The thread is busy drawing frame 1: three more arrive.
    for (std::uint64_t s = 2; s <= 4; ++s) t->submit(tagged_frame(s));
    f.gpu->open_gate();
    ASSERT_TRUE(f.gpu->wait_for([&] { return f.gpu->drawn.size() == 2; }));
    // The checks below read the recorded frames without the mutex, so the render thread has to be
    // finished first.
    t->shutdown();
    const auto& merged = f.gpu->drawn[1];
    ASSERT_EQ(merged.uploads.size(), 3u);
    EXPECT_EQ(merged.uploads[0].first.value, 2u);
    EXPECT_EQ(merged.uploads[1].first.value, 3u);
    EXPECT_EQ(merged.uploads[2].first.value, 4u);
    ASSERT_EQ(merged.frees.size(), 3u);
    EXPECT_EQ(merged.frees[0].value, 1000002u);
    EXPECT_EQ(merged.frees[2].value, 1000004u);
    ASSERT_EQ(merged.primitives.lists.size(), 1u);
    EXPECT_EQ(merged.primitives.lists[0].vertices[0].x, 4.0f);  // only the newest primitives
    EXPECT_EQ(merged.pixels_per_point, 4.0f);
    // Checked again after shutdown: stopping must not draw an extra frame.
    EXPECT_EQ(f.gpu->drawn.size(), 2u);
}

TEST(RenderThread, ResizeIgnoresZeroSidesAndClampsToTheLargestTexture) {
    Fixture f;
    f.gpu->max_side = 4096;
    auto t = f.spawn();
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::ready));
    struct Case {
        std::uint32_t w, h;
    };
    // A zero side leaves no record of its own to wait for. Had either call been passed on, it
    // would sit at index 0 and the 4096 x 300 check below would fail.
    for (const Case c : {Case{0, 500}, Case{500, 0}}) {
        t->resize(c.w, c.h);
    }
    t->resize(100000, 300);
    // Waiting for the first size before sending the next keeps the two apart, so two entries are
    // expected however the thread batches sizes.
    ASSERT_TRUE(f.gpu->wait_for([&] { return !f.gpu->resizes.empty(); }));
    t->resize(640, 480);
    ASSERT_TRUE(f.gpu->wait_for([&] { return f.gpu->resizes.size() == 2; }));
    t->shutdown();
    // Each side is clamped by itself: 100000 becomes 4096 while 300 stays, so the aspect ratio is
    // not kept.
    EXPECT_EQ(f.gpu->resizes[0], (std::pair<std::uint32_t, std::uint32_t>{4096, 300}));
    EXPECT_EQ(f.gpu->resizes[1], (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
    EXPECT_EQ(f.gpu->init_width, 320u);
    EXPECT_EQ(f.gpu->init_height, 200u);
}

TEST(RenderThread, FailedSetUpLeavesItBlankAndShutdownJoinsAtOnce) {
    LogCapture log("quelm_imvex::render_thread");
    Fixture f;
    f.gpu->init_ok = false;
    auto t = f.spawn();
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::failed));
    const auto start = std::chrono::steady_clock::now();
    t->shutdown();
    // Half the one-second limit of a stalled shutdown, so passing means the thread had really
    // ended and was not given up on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // Failed set-up is reported through the state and the log only; the loss flag is kept for
    // failures after set-up.
    EXPECT_FALSE(f.lost->load());
    EXPECT_EQ(log.count("error|imvex render thread: gpu init failed; editor stays blank"), 1);
}

TEST(RenderThread, AFailureInTheLoopFlagsDeviceLoss) {
    LogCapture log("quelm_imvex::render_thread");
    Fixture f;
    f.gpu->throw_in_render = true;
    auto t = f.spawn();
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::ready));
    t->submit(tagged_frame(1));
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::failed));
    t->shutdown();
    // The fake throws before it would touch this flag, so the value can only come from the render
    // thread's own handling of the exception.
    EXPECT_TRUE(f.lost->load());
    // The backend is released even when the loop ends by an exception.
    EXPECT_TRUE(f.gpu->released);
    EXPECT_EQ(log.count("error|imvex render thread panicked; flagging device loss for rebuild"), 1);
}

TEST(RenderThread, ShutdownOfAStalledThreadReturnsAfterOneSecondAndDetaches) {
    LogCapture log("quelm_imvex::render_thread");
    Fixture f;
    f.gpu->release_stall = std::chrono::milliseconds(2500);  // a driver stuck in teardown
    auto t = f.spawn();
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::ready));
    const auto start = std::chrono::steady_clock::now();
    t->shutdown();
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that shutdown did wait for the thread. The upper one lies below the
    // 2500 ms stall, so a plain join would fail it.
    EXPECT_GE(took, std::chrono::milliseconds(950));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_EQ(
        log.count("warning|imvex render thread did not exit within 1s (driver stall?); detaching"),
        1);
    // The detached thread still finishes releasing on its own.
    EXPECT_TRUE(f.gpu->wait_for([&] { return f.gpu->released; }, std::chrono::seconds(5)));
}

TEST(RenderThread, ShutdownIsPromptAndIdempotent) {
    Fixture f;
    auto t = f.spawn();
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::ready));
    t->submit(tagged_frame(1));
    const auto start = std::chrono::steady_clock::now();
    t->shutdown();
    // The second call finds the thread already stopped and must return quietly instead of joining
    // again.
    t->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(f.gpu->released);
}

// Under ThreadSanitizer: frames arrive at random moments while the thread
// draws. No drawn frame mixes two submissions, uploads and frees arrive
// once each and in order, and the last frame is always drawn (no lost wake).
TEST(RenderThreadStress, NoTornFrameNoLostChangeNoLostWake) {
    Fixture f;
    auto t = f.spawn();
    ASSERT_TRUE(Fixture::wait_state(*t, RenderState::ready));
    // The fixed seed repeats the same pauses on every run; how the threads interleave still
    // varies.
    std::mt19937 rng(1234);
    constexpr std::uint64_t k_frames = 1500;
    for (std::uint64_t s = 1; s <= k_frames; ++s) {
        t->submit(tagged_frame(s));
        // Mixes in 15 resizes, at s = 97 up to 1455, with widths from 197 to 1555, all below the
        // fake's 4096 limit.
        if (s % 97 == 0) t->resize(static_cast<std::uint32_t>(100 + s), 80);
        const auto pause = std::uniform_int_distribution<int>(0, 300)(rng);
        // About a third of the submissions are followed by a pause of 201 to 300 microseconds; the
        // rest follow at once, giving both bursts that merge and gaps in which the thread goes
        // idle.
        if (pause > 200) std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
    // Nothing is submitted after the last frame, so no later wake can cover for a lost one; the
    // wait would time out.
    ASSERT_TRUE(f.gpu->wait_for([&] {
        return !f.gpu->drawn.empty() &&
               f.gpu->drawn.back().pixels_per_point == static_cast<float>(k_frames);
    })) << "the last frame was never drawn";
    t->shutdown();
    // Runs on across all drawn frames, so an id that is skipped, repeated or out of order fails at
    // the first place it shows.
    std::uint64_t next_upload = 1;
    for (const auto& fr : f.gpu->drawn) {
        ASSERT_EQ(fr.primitives.lists.size(), 1u);
        ASSERT_EQ(fr.primitives.lists[0].vertices[0].x, fr.pixels_per_point) << "torn frame";
        ASSERT_EQ(fr.uploads.size(), fr.frees.size());
        for (std::size_t i = 0; i < fr.uploads.size(); ++i) {
            ASSERT_EQ(fr.uploads[i].first.value, next_upload);
            ASSERT_EQ(fr.frees[i].value, 1000000 + next_upload);
            ++next_upload;
        }
        // The newest upload must belong to the same submission as the scale: a frame merging 5, 6
        // and 7 leaves the counter at 8 and must have 7 pixels per point.
        ASSERT_EQ(static_cast<float>(next_upload - 1), fr.pixels_per_point);
    }
    EXPECT_EQ(next_upload, k_frames + 1);
}

}  // namespace
