#pragma once
// The standalone host's side of the editor context: the eleven services an
// open editor calls, acting on the running program. Edits go straight into
// the shared parameter set, resize requests into the host window's packed
// request cell, meters come from the shared meter cells, state bytes are
// read under the plugin lock and handed to the audio side through the
// one-slot mailbox, and the transport is read from the shared cell.

#include <quelm-standalone/shared_plugin.hpp>
#include <quelm-standalone/state_mailbox.hpp>
#include <quelm-standalone/transport_state.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

#include <quelm-core/editor_context.hpp>

namespace quelm_standalone {

// The resize-request cell: 0 for none, else width in the high 32 bits and
// height in the low 32 bits (logical pixels). Stored by the editor's
// request, exchanged with 0 by the host window once per frame.
using ResizeRequestCell = std::atomic<std::uint64_t>;

inline constexpr std::uint64_t pack_resize_request(std::uint32_t width,
                                                   std::uint32_t height) noexcept {
    return (std::uint64_t{width} << 32) | height;
}

// Builds the host's editor context. Takes the plugin lock briefly (blocking,
// a broken lock is used all the same) to copy the parameter-set and meter
// handles. The callbacks hold shares of what they use, so the context
// stays valid after the window that built it.
// [main-thread] & !realtime
quelm_core::EditorContext attach_editor(const SharedPlugin& plugin,
                                        std::shared_ptr<TransportState> transport,
                                        std::shared_ptr<StateMailbox> state_mailbox,
                                        std::shared_ptr<ResizeRequestCell> resize_request);

}  // namespace quelm_standalone
