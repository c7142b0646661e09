# The page: holdfire.js, holdfire.wasm and holdfire.data (content folder and font) beside index.html.
add_executable(holdfire ${CMAKE_CURRENT_SOURCE_DIR}/web/WebMain.cpp)
target_link_libraries(holdfire PRIVATE hf_game hf_headless hf_web hf_engine)
