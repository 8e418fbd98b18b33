# Installation (GNUInstallDirs), the pkg-config files and the CMake package.
# The Debian packages are made from debian/ (dpkg-buildpackage).  Every
# installed path is relative to the prefix, so an installed tree can be moved
# as a whole.
# The folders are set in WordmarcDirs.cmake.
include(CMakePackageConfigHelpers)

set(WORDMARC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wordmarc)
# pkg-config files name the prefix itself when installed to the system's
# (so that pkg-config filters /usr/include and the library folder), and count
# from their own folder only when a movable tree is asked for.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(relocatable_default OFF)
else()
  set(relocatable_default ON)
endif()
option(WORDMARC_RELOCATABLE_PKGCONFIG "pkg-config files that find the prefix from their own folder"
  ${relocatable_default})
if(WORDMARC_RELOCATABLE_PKGCONFIG)
  file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(WORDMARC_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
else()
  set(WORDMARC_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()

install(TARGETS wordmarc host_memory host_options
  LIBRARY DESTINATION ${WORDMARC_MODULE_DIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/wordmarc.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(TARGET wordmarc_host)
  set_target_properties(wordmarc_host PROPERTIES EXPORT_NAME host)
  include(${CMAKE_CURRENT_LIST_DIR}/WordmarcManPages.cmake)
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
  # The program finds the host library from its own folder in a tree of its
  # own; installed to the system, the loader's own folders find it.
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(wordmarc_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()

  # wordmarc(1) is made from the program's own --help texts and the sections
  # in docs/wordmarc.1.extra, with the installed places filled in.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(manpage ${CMAKE_BINARY_DIR}/man/wordmarc.1)
  set(WORDMARC_FULL_MODULE_DIR ${CMAKE_INSTALL_PREFIX}/${WORDMARC_MODULE_DIR})
  set(WORDMARC_FULL_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(WORDMARC_FULL_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
  set(manpage_extra ${CMAKE_BINARY_DIR}/man/wordmarc.1.extra)
  configure_file(${PROJECT_SOURCE_DIR}/docs/wordmarc.1.extra ${manpage_extra} @ONLY)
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
