# Build options that hold for a whole build tree. Include before any target is made.

# Warnings on in our own code; tools/test (and the linux-debug preset) make them errors. Off by default so a
# newer compiler's new warnings do not stop a user's build.
option(PURGO_WERROR "Treat warnings in our own code as errors" OFF)

# Call on each of our targets (not on generated code).
function(purgo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  if(PURGO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12 with optimisation reports overlapping copies inside std::string's operator+ that cannot happen (GCC bug 105651).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
  endif()
endfunction()

# Address and undefined-behaviour sanitizers on every target of the tree, so tests run the libraries that ship
# instrumented as they are linked into the program. tools/test turns this on in its Debug tree.
option(PURGO_SANITIZE "Build every target of this tree with the address and undefined-behaviour sanitizers" OFF)
if(PURGO_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
