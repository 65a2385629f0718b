#pragma once
// Reading preference text as a number.
//
// Accepted syntax, the same in every locale: optional spaces or tabs, an optional sign
// ('+' or '-'), digits with an optional fraction introduced by '.', at least one digit
// in all, an optional exponent ('e' or 'E', optional sign, digits), optional spaces or
// tabs. Nothing else: no ',' separators, no hexadecimal, no "inf" or "nan", and no
// magnitude beyond what a double holds (such as 1e400 or 1e-400).
#include <cstdint>
#include <optional>
#include <string_view>

namespace preferences {

// Returns the value of text in the syntax above, or nothing when it is not such a number or is not finite.
std::optional<double> ParseDecimal(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour; nothing when the result leaves -32768..32767.
std::optional<std::int16_t> RoundToInt16(double value);

}  // namespace preferences
