# The product's web page lies on the maker's web site, whose scheme and host are a build setting.
# The address ends up inside a C string literal, so the setting is checked before anything is built.

# Sets out_var to the page's address on site. Stops the configure with a message naming the fault
# unless site is "http://" or "https://", a host name (letters, digits, '-', '.'), an optional ":port",
# and nothing else: no path, no trailing '/', no '"' or '\'.
function(purgo_home_page out_var site)
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(fault "")
  if(site MATCHES "[\"\\\\]")
    set(fault "it holds a '\"' or a '\\'")
  elseif(NOT site MATCHES "^https?://")
    set(fault "it does not start with http:// or https://")
  elseif(site MATCHES "^https?://$")
    set(fault "it names no host")
  elseif(site MATCHES "/$")
    set(fault "it ends with '/'")
  elseif(site MATCHES "^https?://[^/]*/")
    set(fault "it has a path")
  elseif(NOT site MATCHES "^https?://${label}(\\.${label})*(:[0-9]+)?$")
    set(fault "what follows the scheme is not a host name with an optional :port")
  endif()
  if(fault)
    message(FATAL_ERROR "PURGO_WEB_SITE is \"${site}\": ${fault}. It must be the scheme and host of the "
                        "maker's web site only, such as https://purgo.example.org; the page's path "
                        "/PRG_Index.htm is added to it.")
  endif()
  set(${out_var} "${site}/PRG_Index.htm" PARENT_SCOPE)
endfunction()
