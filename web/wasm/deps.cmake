# zlib and minizip for the WebAssembly build, compiled here from the Debian
# source packages that web/fetch-deps.sh unpacked (build-wasm/deps/NAME.dir
# holds the path of each tree).  They are other people's code: built as
# their own Makefiles build them, with their warnings left alone.
set(wasm_deps ${CMAKE_BINARY_DIR}/deps)
foreach(package zlib minizip)
  if(NOT EXISTS ${wasm_deps}/${package}.dir)
    message(FATAL_ERROR "The ${package} sources are missing: run web/fetch-deps.sh first")
  endif()
  file(STRINGS ${wasm_deps}/${package}.dir ${package}_dir LIMIT_COUNT 1)
endforeach()

set(zlib_sources)
foreach(name adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate
             inftrees trees uncompr zutil)
  list(APPEND zlib_sources ${zlib_dir}/${name}.c)
endforeach()
add_library(wasm_zlib STATIC ${zlib_sources})
target_include_directories(wasm_zlib SYSTEM PUBLIC ${zlib_dir})
target_compile_options(wasm_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS wasm_zlib)

add_library(wasm_minizip STATIC ${minizip_dir}/ioapi.c ${minizip_dir}/zip.c ${minizip_dir}/unzip.c)
# As Debian installs it: the headers by their own names (#include <zip.h>).
target_include_directories(wasm_minizip SYSTEM PUBLIC ${minizip_dir})
target_compile_options(wasm_minizip PRIVATE -w)
target_link_libraries(wasm_minizip PUBLIC wasm_zlib)
