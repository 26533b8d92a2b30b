#pragma once
// Id: the stable 64-bit identity of a widget or a temporary-memory slot.

#include <cstdint>
#include <string_view>

namespace quelm_gui {

// A 64-bit identity of a widget or a temporary-memory slot. Ids made from
// the same text are equal in every context and every run.
struct Id {
    std::uint64_t value = 0;

    static Id from_text(std::string_view text);
    // A child id: this id combined with a salt text or number.
    Id with(std::string_view salt) const;
    Id with(std::uint64_t salt) const;

    friend bool operator==(Id, Id) = default;
};

}  // namespace quelm_gui
