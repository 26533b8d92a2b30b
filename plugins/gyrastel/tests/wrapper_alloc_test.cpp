// Counts every allocation of the test binary (global operator new replaced)
// while the block driver runs the real processor wrapper and engine.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gyrastel/instance.hpp>

#include "wrapper_host_block.hpp"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* counted_allocation(std::size_t size, std::size_t alignment) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (size == 0) size = 1;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return p;
}

// Out of line so that the compiler does not pair an inlined free() with the
// new-expression it sees at the call site.
[[gnu::noinline]] void counted_release(void* p) noexcept {
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_allocation(size, alignof(std::max_align_t))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = counted_allocation(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return ::operator new(size, alignment);
}
void operator delete(void* p) noexcept {
    counted_release(p);
}
void operator delete[](void* p) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    counted_release(p);
}

namespace {

using gyrastel::test::HostBlock;
using quelm_core::Event;
using quelm_core::EventBody;

constexpr std::uint32_t k_gain_l = 0x2D31A9;
constexpr std::uint32_t k_gain_r = 0x2D2837;

TEST(CountingAllocator, SeesAllocations) {
    g_allocations = 0;
    g_counting = true;
    auto* p = new std::vector<int>(10);
    g_counting = false;
    delete p;
    EXPECT_GE(g_allocations.load(), 2);
}

struct BlockCase {
    std::string name;
    std::size_t inputs;
    std::size_t outputs;
    std::size_t frames;
};

// After set-up and one warm-up block, blocks with splits, notes, transport
// changes, byte messages and output events allocate nothing.
TEST(BlockDriverAllocation, NoneAfterSetUp) {
    const std::vector<BlockCase> cases = {
        {"stereo layout", 4, 2, 512},
        {"mono layout", 3, 1, 256},
        {"long block", 4, 2, 4096},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper = gyrastel::create_instance();
        wrapper->params()->set_sample_rate(48000.0);
        wrapper->params()->snap_smoothers();
        wrapper->reset({48000.0, 4096, 0});
        HostBlock host(*wrapper, c.inputs, c.outputs, c.frames);
        host.transport.playing = 1;
        for (std::size_t i = 0; i < c.frames; ++i) {
            host.input[0][i] = 0.5 * std::sin(0.01 * static_cast<double>(i));
        }
        const std::vector<std::uint8_t> sysex(64, 0x42);

        auto fill_events = [&](int block) {
            host.events.clear();
            host.events.push(
                Event{EventBody::note_on(0, static_cast<std::uint8_t>(40 + block % 40), 90), 0, 0});
            host.events.push(
                Event{EventBody::param_value(k_gain_l, block % 2 ? 2.0 : -2.0), 40, 0});
            host.events.push_byte_message(50, 0, sysex);
            quelm_core::TransportInfo t;
            t.playing = 1;
            t.position_samples = block * 1000;
            host.events.push(Event{EventBody::transport(t), 100, 0});
            host.events.push(Event{EventBody::param_value(k_gain_r, 1.0),
                                   static_cast<std::uint32_t>(c.frames - 1), 0});
            host.events.push(Event{EventBody::param_value(k_gain_r, 0.5),
                                   static_cast<std::uint32_t>(c.frames + 10), 0});
            host.output_events.clear();
        };

        fill_events(0);
        host.run(*wrapper);  // warm-up: first-block work is set-up

        g_allocations = 0;
        g_counting = true;
        for (int block = 1; block <= 50; ++block) {
            fill_events(block);
            host.run(*wrapper);
        }
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0);
    }
}

}  // namespace
