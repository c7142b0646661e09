# The page: index.html, holdfire.js, holdfire.wasm and holdfire.data (the content folder and the
# default font, at the paths the desktop build reads them from) in HF_WEB_OUT.
set(HF_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Folder the page is written to")
file(GLOB hf_web_app_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
add_executable(holdfire ${CMAKE_CURRENT_SOURCE_DIR}/App.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Boot.cpp ${hf_web_app_sources})
target_link_libraries(holdfire PRIVATE hf_game hf_sdk hf_backends hf_engine CLI11::CLI11)
set_target_properties(holdfire PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${HF_WEB_OUT}" SUFFIX ".js")
target_link_options(holdfire PRIVATE
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${HF_WEB_FONT}@${HF_WEB_FONT}")
# Packed files are not sources: name them so that a change to the content relinks the page.
file(GLOB_RECURSE hf_web_content CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
set_property(TARGET holdfire APPEND PROPERTY LINK_DEPENDS ${hf_web_content} ${HF_WEB_FONT})
add_custom_command(TARGET holdfire POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/backend/web/page/index.html "${HF_WEB_OUT}/index.html")
