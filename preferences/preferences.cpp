#include "preferences/preferences.h"

#include <string>

#include "platform/forms.h"
#include "preferences/decimal.h"

namespace preferences {
namespace {

// Every read passes the integer 0 as its default, so a missing key reads as "0".
std::string ReadText(std::string_view key) { return forms::GetSetting(kApplication, kSection, key, "0"); }

}  // namespace

double ReadNumber(std::string_view key) { return ParseDecimal(ReadText(key)).value_or(0.0); }

bool ReadTruth(std::string_view key) { return ReadNumber(key) != 0.0; }

std::int16_t ReadCheckBoxValue(std::string_view key) {
    const auto number = ParseDecimal(ReadText(key));
    if (!number) return 0;
    const auto value = RoundToInt16(*number);
    // Shown as a stored 2 is: Goodbye, the splash and the notice all count such a number as set.
    if (!value || *value < 0 || *value > 2) return 2;
    return *value;
}

std::string WriteCheckBoxValue(std::string_view key, std::int16_t value) {
    return forms::SaveSetting(kApplication, kSection, key, std::to_string(value));
}

}  // namespace preferences
