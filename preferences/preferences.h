#pragma once
// The four per-user preferences: where they are stored and how each kind of reader
// converts the stored text. Every read goes to the store; nothing is cached. Text that
// is not a number counts as missing for every reader (it reads as 0). A number no box
// can show (such as -1, 3 or 1e9) is shown grayed: every reader that tests for 0 or for
// truth counts it as set, as it counts a stored 2, so a box never says off while its
// option acts.
#include <cstdint>
#include <string>
#include <string_view>

namespace preferences {

inline constexpr std::string_view kApplication = "Purgo";
inline constexpr std::string_view kSection = "Preferences";

inline constexpr std::string_view kAuto = "Auto";      // empty the bin when the program ends
inline constexpr std::string_view kKibbo = "Kibbo";    // do not show the notice while emptying
inline constexpr std::string_view kSplash = "Splash";  // do not keep the splash window up
inline constexpr std::string_view kTray = "Tray";      // hide the tray icon after start-up

// Returns the stored value as a number; 0 when missing or not a number.
double ReadNumber(std::string_view key);
// Returns false for 0 and true for every other number; false when missing or not a number.
bool ReadTruth(std::string_view key);
// Returns a check box value (0, 1, 2) rounded half to even; 0 when missing or not a number, 2 (grayed) for a
// number that rounds to another integer or leaves the 16-bit range.
std::int16_t ReadCheckBoxValue(std::string_view key);
// Stores a check box value as its decimal text ("0", "1", "2"); returns "" when stored, else where and why not.
std::string WriteCheckBoxValue(std::string_view key, std::int16_t value);

}  // namespace preferences
