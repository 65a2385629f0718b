#pragma once
// The run time's standard error: a message box naming the error, then the end of the program.
#include <string_view>

namespace win32rt {

// Error numbers the run time reports, one per kind of failure; the message box shows the number.
inline constexpr int kInvalidProcedureCall = 5;
inline constexpr int kFileNotFound = 53;
inline constexpr int kInvalidPropertyValue = 380;
inline constexpr int kObjectRequired = 424;
inline constexpr int kObjectDoesNotSupport = 438;
inline constexpr int kDllEntryPointNotFound = 453;
inline constexpr int kInvalidPicture = 481;

// Shows "Run-time error '<number>':" with text in a message box, then ends the process with a non-zero status.
[[noreturn]] void RaiseRunTimeError(int number, std::string_view text);
// Whether a run-time error has been raised: from then on no handler of the program runs (its box is up and the
// process ends at OK), so the run time answers its messages itself.
bool RunTimeErrorRaised();
// The session ends under the run-time error's box: the icons go and the process ends with the error's number.
[[noreturn]] void EndUnderRunTimeError();
// Raises the run-time error for a failed system call, naming the call and the system's error code.
[[noreturn]] void RaiseSystemCallFailure(std::string_view call);

}  // namespace win32rt
