# Cross-compiling for Windows with Debian's mingw-w64; the including file sets CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)
set(triple ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
# The win32 thread model: the program has one thread and needs no winpthread DLL.
set(CMAKE_C_COMPILER ${triple}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triple}-g++-win32)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Small over fast: the product is one file that sits on every desktop it is installed on. With a section
# per function and datum the linker drops whatever nothing calls, in our code and in the static run time.
# (CMake appends its own -O3 to the _INIT value of the release flags, so they are set whole.)
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "Flags of a release build")
# The program never throws (platform/win32/cxx_run_time.cpp ends it where the library would): no unwind tables.
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections -fno-exceptions -fno-asynchronous-unwind-tables")
# No link time in the PE header (the linker stores the clock by default, and the image's checksum follows it):
# one commit builds to the same bytes wherever and whenever it is built. The header's TimeDateStamp is then 0.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--gc-sections -Wl,--no-insert-timestamp")
