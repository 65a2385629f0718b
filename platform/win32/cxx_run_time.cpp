// How the static C++ run time ends the program: with the run time's standard error. The program itself
// never throws; a library call that must fail (a string or container that cannot grow) ends it here.
//
// Defining these keeps libstdc++'s own versions out of the program, and with them what they bring: its
// exception classes with a second string implementation (about 50 KB) and, for the terminate handler,
// a demangler (about 46 KB). Should libstdc++ need one not defined here, the link fails loudly with a
// duplicate definition.
#include <string>

#include "platform/win32/run_time_error.h"

namespace {

constexpr int kInternalError = 51;

[[noreturn]] void Fail() { win32rt::RaiseRunTimeError(kInternalError, "Internal error"); }

}  // namespace

namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() { Fail(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_exception() { Fail(); }
void __throw_bad_alloc() { win32rt::RaiseRunTimeError(7, "Out of memory"); }
void __throw_bad_array_new_length() { Fail(); }
void __throw_bad_cast() { Fail(); }
void __throw_bad_typeid() { Fail(); }
void __throw_logic_error(const char*) { Fail(); }
void __throw_domain_error(const char*) { Fail(); }
void __throw_invalid_argument(const char*) { Fail(); }
void __throw_length_error(const char*) { Fail(); }
void __throw_out_of_range(const char*) { Fail(); }
void __throw_out_of_range_fmt(const char*, ...) { Fail(); }
void __throw_runtime_error(const char*) { Fail(); }
void __throw_range_error(const char*) { Fail(); }
void __throw_overflow_error(const char*) { Fail(); }
void __throw_underflow_error(const char*) { Fail(); }
}  // namespace std
