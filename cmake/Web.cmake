# What the browser build (Emscripten) uses instead of the desktop's find_package calls.
#
# No pthreads: a page that runs threads needs cross-origin isolation headers from whatever serves it,
# which a shared link on an ordinary static host does not get. Everything runs on the page's one
# thread; the engine's worker paths have a same-thread form for this build.
#
# Emscripten's ports are never used (they download at build time): SDL, zlib and the rest stay out.

# The toolchain looks only inside its own sysroot, so the system's header-only libraries are reached
# through a folder of links that holds nothing else (adding /usr/include would bring in glibc).
set(HF_WEB_HEADERS "${CMAKE_BINARY_DIR}/web-headers")
file(MAKE_DIRECTORY "${HF_WEB_HEADERS}")
foreach(lib glm nlohmann stb CLI)
  if(NOT EXISTS "/usr/include/${lib}")
    message(FATAL_ERROR "/usr/include/${lib} not found: run scripts/install-deps")
  endif()
  file(CREATE_LINK "/usr/include/${lib}" "${HF_WEB_HEADERS}/${lib}" SYMBOLIC)
endforeach()

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE "${HF_WEB_HEADERS}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${HF_WEB_HEADERS}")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${HF_WEB_HEADERS}")
add_library(Threads::Threads INTERFACE IMPORTED)

# The default faces (regular and bold), packed into the page's data.
set(HF_WEB_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "TrueType font packed into the web build")
set(HF_WEB_BOLD_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH "Its bold face")

# Content errors are exceptions, so catching must work (JavaScript-based: this toolchain's libraries
# have no wasm exception-handling build).
add_compile_options(-fexceptions)
# Its standard library has coroutines only as <experimental/coroutine>, which clang 14 calls deprecated.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)
add_link_options(-fexceptions)

# Unused names that clang reports and GCC (the desktop's compiler, where the code is written) does
# not: they stay warnings here, so code that builds clean on the desktop does not fail only in the
# browser build.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-error=unused-private-field>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=unused-const-variable>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=unused-lambda-capture>)
