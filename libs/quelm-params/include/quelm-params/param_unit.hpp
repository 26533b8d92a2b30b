#pragma once
// How a parameter's plain value is shown as text (see format_param_value).

#include <cstdint>

namespace quelm_params {

enum class ParamUnit : std::uint8_t {
    None = 0,
    Decibels = 1,
    Hertz = 2,  // shown in kHz from 1000 Hz up
    Milliseconds = 3,
    Seconds = 4,  // shown in ms below 1 s
    Percent = 5,  // the plain value is a fraction; shown times 100
    Semitones = 6,
    Pan = 7,  // plain -1..1; shown times 100 as "50L", "C", "100R"
    Degrees = 8,
};

}  // namespace quelm_params
