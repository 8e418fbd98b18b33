# Installation (GNUInstallDirs), the pkg-config files, the CMake package and
# the Debian packages (cpack -G DEB).  Every installed path is relative to the
# prefix, so an installed tree can be moved as a whole.
# The folders are set in WordmarcDirs.cmake.
include(CMakePackageConfigHelpers)

set(WORDMARC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wordmarc)
file(RELATIVE_PATH WORDMARC_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" WORDMARC_PC_TO_PREFIX "${WORDMARC_PC_TO_PREFIX}")

install(TARGETS wordmarc host_memory host_options
  LIBRARY DESTINATION ${WORDMARC_MODULE_DIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/wordmarc.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(TARGET wordmarc_host)
  set_target_properties(wordmarc_host PROPERTIES EXPORT_NAME host)
  set(manpage3 ${CMAKE_BINARY_DIR}/man/wordmarc_host.3.gz)
  add_custom_command(OUTPUT ${manpage3}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/hostlib/man/wordmarc_host.3 > ${manpage3}
    DEPENDS ${PROJECT_SOURCE_DIR}/hostlib/man/wordmarc_host.3)
  add_custom_target(manpage3 ALL DEPENDS ${manpage3})
  install(FILES ${manpage3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
  install(TARGETS wordmarc_host EXPORT wordmarcTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
      NAMELINK_COMPONENT development
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT wordmarcTargets NAMESPACE wordmarc:: DESTINATION ${WORDMARC_CMAKE_DIR}
    COMPONENT development)
endif()

if(TARGET wordmarc_cli)
  install(TARGETS wordmarc_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

  # wordmarc(1) is made from the program's own --help texts and the sections
  # in docs/wordmarc.1.extra.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(manpage ${CMAKE_BINARY_DIR}/man/wordmarc.1)
  set(manpage_extra ${PROJECT_SOURCE_DIR}/docs/wordmarc.1.extra)
  add_custom_command(OUTPUT ${manpage} ${manpage}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/make_manpage.py
      $<TARGET_FILE:wordmarc_cli> ${manpage} ${PROJECT_VERSION} ${manpage_extra}
    COMMAND gzip -n -9 -c ${manpage} > ${manpage}.gz
    DEPENDS wordmarc_cli wordmarc ${PROJECT_SOURCE_DIR}/packaging/make_manpage.py
      ${manpage_extra}
    COMMENT "Writing wordmarc(1) from --help")
  add_custom_target(manpages ALL DEPENDS ${manpage})
  install(FILES ${manpage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
  # The source language of wordmarc make, which its --help points to.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/source-language.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
  if(WORDMARC_TESTS)
    add_test(NAME manpage_check
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/check_manpage.py
        ${manpage} $<TARGET_FILE:wordmarc_cli>)
  endif()
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/wordmarc.pc.in wordmarc.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wordmarc-host.pc.in wordmarc-host.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/wordmarc.pc ${CMAKE_CURRENT_BINARY_DIR}/wordmarc-host.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wordmarcConfig.cmake.in
  wordmarcConfig.cmake INSTALL_DESTINATION ${WORDMARC_CMAKE_DIR}
  PATH_VARS WORDMARC_MODULE_DIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(wordmarcConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/wordmarcConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/wordmarcConfigVersion.cmake
  DESTINATION ${WORDMARC_CMAKE_DIR} COMPONENT development)

# ---- Debian packages ------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wordmarc)
set(CPACK_PACKAGE_VENDOR "The wordmarc developers")
set(CPACK_PACKAGE_CONTACT "wordmarc developers <wordmarc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "WordMARC document filter module and tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development program)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libwordmarc1)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libwordmarc-dev)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME wordmarc)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION text)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "WordMARC document filter module, host-engine stand-ins and host library\n The filter module decodes WordMARC word-processor documents for a host\n document engine; the host library drives it for programs.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Development files for the WordMARC host library and module interface\n Headers, pkg-config files and a CMake package for linking the host library.")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "Convert WordMARC documents to text, HTML and other formats\n The wordmarc program converts, inspects and writes WordMARC documents.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_PROGRAM_DEPENDS runtime)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
include(CPack)
