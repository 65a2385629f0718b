# The web site build setting: good values give the page's address, bad ones stop the configure
# with a message that names the fault. Run: cmake -DSOURCE_DIR=<source tree> -P web_site_test.cmake
if(DEFINED SITE)
  # One case, in a cmake of its own, because a refused value stops the script.
  include(${SOURCE_DIR}/cmake/web_site.cmake)
  purgo_home_page(page "${SITE}")
  message("address: ${page}")
  return()
endif()

set(failures 0)

function(run_case site)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DSITE=${site} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result "${result}" PARENT_SCOPE)
  # CMake wraps the lines of a message: compare with every run of blanks made one space.
  string(REGEX REPLACE "[ \n]+" " " output "${out}${err}")
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(fail site why output)
  message(SEND_ERROR "PURGO_WEB_SITE [${site}]: ${why}\n${output}")
endfunction()

function(expect_page site page)
  run_case("${site}")
  string(FIND "${output}" "address: ${page} " at)
  if(NOT result EQUAL 0 OR at EQUAL -1)
    fail("${site}" "expected the address ${page}" "${output}")
  endif()
endfunction()

function(expect_refused site fault)
  run_case("${site}")
  string(FIND "${output}" "PURGO_WEB_SITE is \"${site}\": ${fault}." at)
  if(result EQUAL 0 OR at EQUAL -1)
    fail("${site}" "expected a refusal saying: ${fault}" "${output}")
  endif()
endfunction()

expect_page("https://purgo.example.org" "https://purgo.example.org/PRG_Index.htm")
expect_page("http://www.example.com" "http://www.example.com/PRG_Index.htm")
expect_page("https://localhost:8080" "https://localhost:8080/PRG_Index.htm")
expect_page("https://my-host.example" "https://my-host.example/PRG_Index.htm")

expect_refused("https://purgo.example.org/" "it ends with '/'")
expect_refused("https://purgo.example.org/support" "it has a path")
expect_refused("https://purgo.example.org/a/" "it ends with '/'")
expect_refused("https://purgo\".example.org" "it holds a '\"' or a '\\'")
expect_refused("https://purgo\\example.org" "it holds a '\"' or a '\\'")
expect_refused("purgo.example.org" "it does not start with http:// or https://")
expect_refused("ftp://purgo.example.org" "it does not start with http:// or https://")
expect_refused("" "it does not start with http:// or https://")
expect_refused("https://" "it names no host")
expect_refused("https://user@purgo.example.org" "what follows the scheme is not a host name with an optional :port")
expect_refused("https://purgo.example.org?page=1" "what follows the scheme is not a host name with an optional :port")
expect_refused("https://purgo example.org" "what follows the scheme is not a host name with an optional :port")
expect_refused("https://-purgo.example.org" "what follows the scheme is not a host name with an optional :port")
expect_refused("https://purgo.example.org:" "what follows the scheme is not a host name with an optional :port")
