# The page in HF_WEB_OUT: index.html, holdfire.js, holdfire.wasm and holdfire.data (the content folder
# and the default regular and bold faces, at the paths the desktop build reads them from, cut to the
# characters the game draws), then the icons, the manifest, the service worker and a .gz and a .br
# of each (app/web/build_page.py).
set(HF_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Folder the page is written to")
# The faces cut to the characters of the content and of the code's own texts.
find_program(HF_WEB_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(hf_web_fonts "${CMAKE_BINARY_DIR}/web-fonts")
get_filename_component(hf_web_regular_name "${HF_WEB_FONT}" NAME)
get_filename_component(hf_web_bold_name "${HF_WEB_BOLD_FONT}" NAME)
set(hf_web_text_dirs content game engine sdk backend app)
file(GLOB_RECURSE hf_web_text CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/content/*.json ${CMAKE_SOURCE_DIR}/game/*.cpp ${CMAKE_SOURCE_DIR}/game/*.h
  ${CMAKE_SOURCE_DIR}/engine/*.cpp ${CMAKE_SOURCE_DIR}/sdk/*.cpp ${CMAKE_SOURCE_DIR}/backend/*.cpp
  ${CMAKE_SOURCE_DIR}/app/*.cpp)
add_custom_command(
  OUTPUT "${hf_web_fonts}/${hf_web_regular_name}" "${hf_web_fonts}/${hf_web_bold_name}"
  COMMAND ${HF_WEB_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/web/build_page.py fonts "${hf_web_fonts}"
          "${HF_WEB_FONT}" "${HF_WEB_BOLD_FONT}" ${hf_web_text_dirs}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/build_page.py ${hf_web_text} "${HF_WEB_FONT}" "${HF_WEB_BOLD_FONT}"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Cutting the web build's fonts to the characters the game draws")
add_custom_target(hf_web_fonts DEPENDS "${hf_web_fonts}/${hf_web_regular_name}" "${hf_web_fonts}/${hf_web_bold_name}")

file(GLOB hf_web_app_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
# The scores as the desktop has them, but the page's transport for the desktop's client.
set(hf_scores_dir ${CMAKE_CURRENT_SOURCE_DIR}/scores)
add_executable(holdfire ${CMAKE_CURRENT_SOURCE_DIR}/App.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Boot.cpp
                        ${hf_scores_dir}/ScoresWire.cpp ${hf_scores_dir}/Measure.cpp ${hf_scores_dir}/ServerLeaderboard.cpp
                        ${hf_scores_dir}/Sha256Small.cpp ${hf_scores_dir}/Sha256Page.cpp
                        ${hf_scores_dir}/web/WebScores.cpp ${hf_web_app_sources})
target_link_libraries(holdfire PRIVATE hf_game hf_sdk hf_backends hf_engine CLI11::CLI11)
set_target_properties(holdfire PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${HF_WEB_OUT}" SUFFIX ".js")
target_link_options(holdfire PRIVATE
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${hf_web_fonts}/${hf_web_regular_name}@${HF_WEB_FONT}"
  "SHELL:--preload-file ${hf_web_fonts}/${hf_web_bold_name}@${HF_WEB_BOLD_FONT}")
# Packed files are not sources: name them so that a change to the content relinks the page.
file(GLOB_RECURSE hf_web_content CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
add_dependencies(holdfire hf_web_fonts)
set_property(TARGET holdfire APPEND PROPERTY LINK_DEPENDS ${hf_web_content}
  "${hf_web_fonts}/${hf_web_regular_name}" "${hf_web_fonts}/${hf_web_bold_name}")
file(GLOB hf_web_page CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/backend/web/page/*)
add_custom_command(
  OUTPUT "${HF_WEB_OUT}/build.txt"
  COMMAND ${HF_WEB_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/web/build_page.py finish "${HF_WEB_OUT}"
          ${CMAKE_SOURCE_DIR}/backend/web/page
  DEPENDS holdfire "${HF_WEB_OUT}/holdfire.js" "${HF_WEB_OUT}/holdfire.wasm" "${HF_WEB_OUT}/holdfire.data"
          ${hf_web_page} ${CMAKE_CURRENT_SOURCE_DIR}/web/build_page.py
  COMMENT "Writing the page's icons, manifest, service worker and compressed copies")
add_custom_target(hf_web_page ALL DEPENDS "${HF_WEB_OUT}/build.txt")
