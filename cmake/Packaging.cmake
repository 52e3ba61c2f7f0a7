# Installing Surface Plot system-wide, the Debian way.
#
#   cmake --install build --prefix /usr/local    # straight into a prefix
#   cd build && cpack -G DEB                     # qurve_<version>_<arch>.deb
#
# The programs go to bin/, the modules they open (the video and model
# writers, output/modules/) to lib/qurve/, the manual to share/doc/qurve/,
# the example formulas to share/qurve/examples/. The desktop entry,
# the .fun file type and the icons are installed by install/, whose launcher
# itself is left out: the package's files register the program through the
# triggers of desktop-file-utils, shared-mime-info and the icon theme, and a
# program called install on PATH would shadow the system's install(1).
include(GNUInstallDirs)

foreach(program qurve qurve-render)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The manual is HTML under resources/ (the program also carries its own copy).
file(GLOB_RECURSE QURVE_MANUAL CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.html)
if(QURVE_MANUAL)
  install(FILES ${QURVE_MANUAL} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qurve)
endif()

# Example formulas for users to open, study and change.
file(GLOB QURVE_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.fun)
if(QURVE_EXAMPLES)
  install(FILES ${QURVE_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/qurve/examples)
endif()

set(QURVE_PACKAGE_MAINTAINER "Surface Plot developers" CACHE STRING
    "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qurve)
set(CPACK_PACKAGE_VENDOR Velkor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws surfaces in three dimensions given by a formula")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QURVE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
# The long description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Surface Plot (qurve) compiles a small formula program, evaluates it over a
grid and draws the surface in perspective as a wire net. The view turns with
the mouse and animates over a time parameter. qurve-render draws the same
surfaces from the command line into PNG files.")

# The Qt platform plugins are loaded at run time, not linked, and the desktop
# integration needs the xdg tools and the shared MIME database.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, xdg-utils, shared-mime-info")
find_program(QURVE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QURVE_DPKG_SHLIBDEPS)
  # The linked libraries (Qt, the C++ runtime) with the versions built against.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", libqt6widgets6, libqt6gui6, libqt6core6, libstdc++6, libc6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme, desktop-file-utils")

include(CPack)
