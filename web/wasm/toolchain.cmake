# The WebAssembly build (preset wasm): Debian's Emscripten toolchain, with
# its compilers run through the wrappers beside this file (see
# emscripten-env.sh).
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/emcc CACHE FILEPATH "emcc in our environment")
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/em++ CACHE FILEPATH "em++ in our environment")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# zlib and minizip as web/build-deps.sh built them: the only ones find_package
# and pkg-config see.
get_filename_component(WORDMARC_WASM_DEPS ${CMAKE_CURRENT_LIST_DIR}/../../build-wasm/deps/prefix ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH ${WORDMARC_WASM_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} ${WORDMARC_WASM_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Measured on the 32 MiB benchmark document (web/bench): link-time
# optimisation and the bulk-memory instructions (memcpy and memset as single
# instructions) bring the conversions to within 1.5 times the native program.
set(CMAKE_C_FLAGS_INIT "-flto -mbulk-memory")
set(CMAKE_CXX_FLAGS_INIT "-flto -mbulk-memory")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-flto -mbulk-memory")
