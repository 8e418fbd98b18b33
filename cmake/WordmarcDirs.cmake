# Installation folders, known before the targets so that the host library
# can be told where the installed module lies relative to itself and to the
# program.
# Debian's multiarch library folder, whatever the prefix, unless chosen.
if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} AND CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)

# The module with the host-engine stand-ins it finds through $ORIGIN, in a
# folder of its own named by the host library's major version, so that a
# later major version installs beside this one: they are loaded at run time,
# never linked.
set(WORDMARC_MODULE_FOLDER wordmarc-${PROJECT_VERSION_MAJOR})
set(WORDMARC_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/${WORDMARC_MODULE_FOLDER})
file(RELATIVE_PATH WORDMARC_BIN_TO_MODULE_DIR
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${WORDMARC_MODULE_DIR})
