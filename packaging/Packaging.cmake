# Installation and Debian packages (CPack, generator DEB), three components:
#   program  phasewarden: the program, pwsim, pwctl, the guide, the desktop
#            file, the icon and the man pages
#   lib      libio5309: libio5309.so.1 (soname, symbol version script) and
#            the port layer it needs, libpwportio.so.1
#   dev      libio5309-dev: headers, libio5309.so, io5309.pc and the CMake
#            package (find_package(io5309))
# scripts/package builds them; `cpack --config CPackConfig.cmake` in a
# build tree does the same.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library's own version (its soname's major), for io5309.pc and the
# CMake package; the packages carry the project's version.
get_target_property(IO5309_VERSION io5309 VERSION)
get_target_property(IO5309_SOVERSION io5309 SOVERSION)
set(PW_PKG_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PW_PKG_BUILD ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${PW_PKG_BUILD})

# ---- the library ----
install(TARGETS io5309 pwportio
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_SKIP)
install(TARGETS io5309 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev NAMELINK_ONLY)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/linklib/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev FILES_MATCHING PATTERN "*.h")
# The .pc file finds the prefix from its own place, so a staging root works.
file(RELATIVE_PATH PW_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PW_PC_PREFIX "${PW_PC_PREFIX}")
configure_file(${PW_PKG_DIR}/io5309.pc.in ${PW_PKG_BUILD}/io5309.pc @ONLY)
install(FILES ${PW_PKG_BUILD}/io5309.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
set(PW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/io5309)
configure_package_config_file(${PW_PKG_DIR}/io5309Config.cmake.in ${PW_PKG_BUILD}/io5309Config.cmake
                              INSTALL_DESTINATION ${PW_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PW_PKG_BUILD}/io5309ConfigVersion.cmake
                                 VERSION ${IO5309_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PW_PKG_BUILD}/io5309Config.cmake ${PW_PKG_BUILD}/io5309ConfigVersion.cmake
        DESTINATION ${PW_CMAKE_DIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libio5309-dev/examples
        COMPONENT dev PATTERN "__pycache__" EXCLUDE)

# ---- the program ----
if(TARGET phasewarden)
  install(TARGETS phasewarden pwsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(FILES ${PW_PKG_DIR}/phasewarden.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT program)
  install(FILES ${PW_PKG_DIR}/phasewarden.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT program)
  install(FILES ${PW_PKG_DIR}/debian/README.Debian DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/phasewarden
          COMPONENT program)
endif()

# Man pages and changelogs compressed as Debian wants them (gzip -9n).
find_program(PW_GZIP gzip)
set(PW_MAN_SOURCES ${PW_PKG_DIR}/man/phasewarden.1 ${PW_PKG_DIR}/man/pwsim.1)
if(TARGET pwctl_man)
  list(APPEND PW_MAN_SOURCES ${CMAKE_BINARY_DIR}/cli/pwctl.1)
endif()
set(PW_MAN_GZ)
foreach(page ${PW_MAN_SOURCES})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${PW_PKG_BUILD}/${name}.gz
                     COMMAND ${PW_GZIP} -9nc ${page} > ${PW_PKG_BUILD}/${name}.gz
                     DEPENDS ${page})
  list(APPEND PW_MAN_GZ ${PW_PKG_BUILD}/${name}.gz)
endforeach()
set(PW_DOC_FILES)
foreach(pkg phasewarden libio5309 libio5309-dev)
  set(PKG ${pkg})
  set(VERSION ${PROJECT_VERSION})
  configure_file(${PW_PKG_DIR}/debian/changelog.in ${PW_PKG_BUILD}/${pkg}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${PW_PKG_BUILD}/${pkg}/changelog.Debian.gz
                     COMMAND ${PW_GZIP} -9nc ${PW_PKG_BUILD}/${pkg}/changelog.Debian > ${PW_PKG_BUILD}/${pkg}/changelog.Debian.gz
                     DEPENDS ${PW_PKG_BUILD}/${pkg}/changelog.Debian)
  list(APPEND PW_DOC_FILES ${PW_PKG_BUILD}/${pkg}/changelog.Debian.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${PW_MAN_GZ} ${PW_DOC_FILES})
if(TARGET pwctl_man)
  add_dependencies(package_files pwctl_man)
endif()
if(TARGET phasewarden)
  install(FILES ${PW_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endif()
set(PW_COMPONENT_OF_phasewarden program)
set(PW_COMPONENT_OF_libio5309 lib)
set(PW_COMPONENT_OF_libio5309-dev dev)
foreach(pkg phasewarden libio5309 libio5309-dev)
  install(FILES ${PW_PKG_BUILD}/${pkg}/changelog.Debian.gz ${PW_PKG_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${pkg} COMPONENT ${PW_COMPONENT_OF_${pkg}})
endforeach()

# ---- CPack ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Phasewarden developers <phasewarden@example.org>")
set(CPACK_PACKAGE_VENDOR "Phasewarden developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program lib dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://phasewarden.example.org/")
# Dependencies from the binaries (dpkg-shlibdeps); our own library is
# found in the staging tree and named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/linklib ${CMAKE_BINARY_DIR}/pwportio)
set(PW_DEB_VERSION "${PROJECT_VERSION}-1")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME phasewarden)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libio5309 (= ${PW_DEB_VERSION})")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "service and configuration tool for IPC 5309 transducers\nPhasewarden finds the devices on RS-485 lines, shows the measurements of\nIPC 5309 transducers live, sets their addresses, passwords, speeds,\nclocks, tariffs, setpoints and telecontrol, reads their journals and\ncurves, and configures and tests the VX73xx modules. The package holds\nthe program with its Russian user guide, the line simulator pwsim and\nthe command-line tool pwctl.")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME libio5309)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# Only the library component holds shared objects, so only it gets a shlibs file.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PW_PKG_DIR}/debian/triggers)
set(CPACK_COMPONENT_LIB_DESCRIPTION
    "device link library of IPC 5309 transducers and VX73xx modules\nlibio5309 owns the serial ports, the wire protocol and the command sets of\nthe IPC 5309 transducers and the VX73xx modules, and offers them as plain\nC functions.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libio5309-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libio5309 (= ${PW_DEB_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "device link library of IPC 5309 transducers (development files)\nThe headers of libio5309, its pkg-config file io5309.pc, a CMake package\nfor find_package(io5309), and examples in C and Python.")

include(CPack)
