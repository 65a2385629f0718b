/*
 * Turns text into a double, and a double into a 16-bit integer, with an empty optional as the
 * answer when either cannot be done. The parser trims blanks, then walks the text with one
 * position; only when that walk ends exactly at the last character does std::from_chars compute
 * the value. Rounding is a separate step, so a caller can tell text that is no number from a
 * number out of range.
 */
#include "preferences/decimal.h"

#include <charconv>
#include <cmath>
#include <string>

namespace preferences {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns how many characters of s (from pos) are digits.
std::size_t DigitRun(std::string_view s, std::size_t pos) {
    std::size_t n = 0;
    while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
    return n;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);

    // Check the shape ourselves: from_chars alone would take "inf", "nan" and hex forms.
    std::size_t pos = 0;
    bool negative = false;
    // The sign is taken off here because from_chars accepts no leading '+'; a minus is put back on
    // the result.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const std::size_t numberStart = pos;
    const std::size_t intDigits = DigitRun(text, pos);
    pos += intDigits;
    std::size_t fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        fracDigits = DigitRun(text, pos + 1);
        pos += 1 + fracDigits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" stop here.
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t p = pos + 1;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        const std::size_t expDigits = DigitRun(text, p);
        if (expDigits == 0) return std::nullopt;
        pos = p + expDigits;
    }
    if (pos != text.size()) return std::nullopt;

    const std::string_view number = text.substr(numberStart);
    double value = 0;
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;  // includes magnitudes beyond double range, tiny or huge
    }
    return negative ? -value : value;
}

std::optional<std::int16_t> RoundToInt16(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);  // default rounding mode: halves to even
    // Tested after rounding: 32767.4 gives 32767, but 32767.5 rounds to 32768 and is refused.
    // Casting a value outside the range would be undefined behaviour.
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

}  // namespace preferences
