# Outside libraries as global imported targets, so every folder's CMakeLists.txt can link them.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc icu-i18n)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET GLOBAL openssl)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
pkg_check_modules(SPDLOG REQUIRED IMPORTED_TARGET GLOBAL spdlog fmt)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
pkg_check_modules(JSON REQUIRED IMPORTED_TARGET GLOBAL nlohmann_json)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET GLOBAL pugixml)
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET GLOBAL freexl)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET GLOBAL xlsxwriter)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET GLOBAL poppler-cpp poppler)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET GLOBAL libqrencode)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
find_package(SQLiteCpp REQUIRED)
find_library(HPDF_LIBRARY hpdf REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET GLOBAL gmime-3.0)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET GLOBAL gumbo)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET GLOBAL zlib)
# The HTTP server: Boost.Beast over Boost.Asio, both header-only.
find_package(Boost 1.74 REQUIRED)

# Libraries that only some features use are opened on their first use (src/base/shared_library.h):
# the program's loader then maps none of them, nor what they depend on, before the first answer.
# corbalt_opened_on_use(<prefix> <target>): <target> carries the package's headers alone and
# CORBALT_<prefix>_LIBRARY, the file (the library's SONAME) it is opened by. The package's
# library is the first of <prefix>_LINK_LIBRARIES.
function(corbalt_opened_on_use prefix target)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${${prefix}_CFLAGS_OTHER})
  target_link_libraries(${target} INTERFACE ${CMAKE_DL_LIBS})
  list(GET ${prefix}_LINK_LIBRARIES 0 library)
  execute_process(COMMAND ${CMAKE_READELF} -d ${library} OUTPUT_VARIABLE dynamic_section
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT dynamic_section MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "${library} names no SONAME to open it by")
  endif()
  target_compile_definitions(${target} INTERFACE CORBALT_${prefix}_LIBRARY="${CMAKE_MATCH_1}")
endfunction()
corbalt_opened_on_use(CURL curl_opened_on_use)
corbalt_opened_on_use(LIBZIP zip_opened_on_use)
corbalt_opened_on_use(XLSXWRITER xlsxwriter_opened_on_use)
corbalt_opened_on_use(QRENCODE qrencode_opened_on_use)
set(HPDF_LINK_LIBRARIES ${HPDF_LIBRARY})
corbalt_opened_on_use(HPDF hpdf_opened_on_use)
corbalt_opened_on_use(GMIME gmime_opened_on_use)

# Small libraries that need no other outside library are linked into the program whole.
# corbalt_linked_in_whole(<prefix> <target>): <target> carries the package's headers, its static
# archive and the system libraries the archive needs.
function(corbalt_linked_in_whole prefix target)
  set(system_libraries ${${prefix}_STATIC_LIBRARIES})
  list(POP_FRONT system_libraries name)
  find_library(${prefix}_ARCHIVE NAMES lib${name}.a HINTS ${${prefix}_LIBRARY_DIRS} REQUIRED)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${${prefix}_CFLAGS_OTHER})
  target_link_libraries(${target} INTERFACE ${${prefix}_ARCHIVE} ${system_libraries})
endfunction()
corbalt_linked_in_whole(GUMBO gumbo_linked_in_whole)
corbalt_linked_in_whole(PUGIXML pugixml_linked_in_whole)
corbalt_linked_in_whole(FREEXL freexl_linked_in_whole)
corbalt_linked_in_whole(PNG png_linked_in_whole)
