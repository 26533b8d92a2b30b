/*
 * Checks how push_input_frames spreads interleaved device samples over the slots of an InputFrame,
 * which frames an InputRing keeps when nobody reads it, and that an InputRequestSender without a
 * channel refuses requests. The slot test is driven by a table: every case gets a fresh ring, is
 * pushed in one call and is popped again frame by frame.
 */
#include <quelm-standalone/input_control.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace quelm_standalone {
namespace {

struct FrameCase {
    const char* what;
    std::size_t device_channels;
    std::uint64_t output_channels;
    std::vector<float> interleaved;
    std::vector<std::vector<float>> expected;  // slots of each frame (rest 0)
};

TEST(PushInputFrames, FillsTheMeaningfulSlots) {
    std::vector<float> wide(20);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<float>(i + 1);
    // Only 16 values are expected although the case has 20 channels and 18 outputs; the values 17
    // to 20 must not appear in the frame.
    std::vector<float> wide_expected(wide.begin(), wide.begin() + 16);

    const FrameCase cases[] = {
        {"mono device, stereo output", 1, 2, {0.5f, -0.25f}, {{0.5f, 0.5f}, {-0.25f, -0.25f}}},
        {"mono device, six outputs",
         1,
         6,
         {0.125f},
         {{0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f}}},
        {"four channels, stereo output", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {{1, 2}, {5, 6}}},
        {"stereo device, six outputs", 2, 6, {1, 2}, {{1, 2}}},
        {"no outputs", 2, 0, {1, 2}, {{}}},
        {"trailing partial frame ignored", 2, 2, {1, 2, 3}, {{1, 2}}},
        {"twenty channels, eighteen outputs", 20, 18, wide, {wide_expected}},
        {"mono device, many outputs", 1, 1000, {0.75f}, {std::vector<float>(16, 0.75f)}},
    };
    for (const FrameCase& c : cases) {
        InputRing ring(48000.0);
        // The integer division turns samples into whole frames: 3 samples on 2 channels give 1
        // frame, and the third sample is not counted.
        push_input_frames(ring, c.interleaved.data(), c.interleaved.size() / c.device_channels,
                          c.device_channels, c.output_channels);
        // The "no outputs" case expects one empty list, which means one frame with all slots zero,
        // not an empty ring.
        ASSERT_EQ(ring.len(), c.expected.size()) << c.what;
        for (const auto& expected : c.expected) {
            const auto frame = ring.pop();
            ASSERT_TRUE(frame) << c.what;
            for (std::size_t k = 0; k < InputFrame::k_slots; ++k) {
                const float want = k < expected.size() ? expected[k] : 0.0f;
                EXPECT_EQ(frame->samples[k], want) << c.what << " slot " << k;
            }
        }
    }
}

TEST(PushInputFrames, StalledOutputKeepsTheNewestFrames) {
    InputRing ring(48000.0);
    ASSERT_EQ(ring.capacity(), 4800u);
    std::vector<float> samples(6000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
    push_input_frames(ring, samples.data(), samples.size(), 1, 2);
    // Of 6000 mono frames numbered from 0 the ring holds 4800, so the first 1200 are dropped and
    // the oldest one left carries the value 1200.
    EXPECT_EQ(ring.len(), 4800u);
    EXPECT_EQ(ring.pop()->samples[0], 1200.0f);
}

TEST(InputRequestSender, ClosedChannelDropsRequests) {
    // A sender whose channel is gone answers false instead of blocking.
    InputRequestSender sender(nullptr);
    EXPECT_FALSE(sender.send(InputRequest{InputRequest::SetMicEnabled{true}}));
    // Neither call has a result to check; the test is that both return without a channel.
    request_mic_enabled(sender, true);
    request_input_device(sender, std::string("x"));
}

}  // namespace
}  // namespace quelm_standalone
