# The library's manual pages: wordmarc_host(3), a page for each group of
# functions, and for every other function named in a group page's NAME line
# a page of one .so line that leads to its group's page, as `man wmh_file_free`
# asks for.  Pages are gzipped as installed.
set(WORDMARC_FULL_MODULE_DIR ${CMAKE_INSTALL_PREFIX}/${WORDMARC_MODULE_DIR})
file(GLOB man3_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/hostlib/man/*.3)
set(man3_dir ${CMAKE_BINARY_DIR}/man/man3)
set(man3_outputs)

function(wordmarc_gzip_page source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man3_dir}
    COMMAND gzip -n -9 -c ${source} > ${output}
    DEPENDS ${source})
endfunction()

foreach(source ${man3_sources})
  get_filename_component(page ${source} NAME_WE)
  configure_file(${source} ${man3_dir}/${page}.3 @ONLY)
  wordmarc_gzip_page(${man3_dir}/${page}.3 ${man3_dir}/${page}.3.gz)
  list(APPEND man3_outputs ${man3_dir}/${page}.3.gz)
  # The NAME line: "wmh_file_open, wmh_file_from_fd, ... \- what they do".
  file(STRINGS ${source} lines)
  list(FIND lines ".SH NAME" at)
  math(EXPR at "${at} + 1")
  list(GET lines ${at} name_line)
  string(REGEX REPLACE " \\\\-.*" "" names "${name_line}")
  string(REPLACE ", " ";" names "${names}")
  foreach(name ${names})
    if(NOT name STREQUAL page)
      file(WRITE ${man3_dir}/${name}.3.in ".so man3/${page}.3\n")
      configure_file(${man3_dir}/${name}.3.in ${man3_dir}/${name}.3 COPYONLY)
      wordmarc_gzip_page(${man3_dir}/${name}.3 ${man3_dir}/${name}.3.gz)
      list(APPEND man3_outputs ${man3_dir}/${name}.3.gz)
    endif()
  endforeach()
endforeach()
add_custom_target(manpages3 ALL DEPENDS ${man3_outputs})
install(FILES ${man3_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
