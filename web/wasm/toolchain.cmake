# The WebAssembly build (preset wasm): Debian's Emscripten toolchain, with
# its compilers run through the wrappers beside this file (see
# emscripten-env.sh).
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/emcc CACHE FILEPATH "emcc in our environment")
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/em++ CACHE FILEPATH "em++ in our environment")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
