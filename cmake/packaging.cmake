# Where an installed Tovaro puts its files, and the Debian package made from them
# (`cpack -G DEB`; scripts/package builds and checks it).
include(GNUInstallDirs)

# App and TovaroCore serve only the two programs, and "libApp.so" is no name for the system's
# library folder: they get a folder of their own, which the programs' RPATH names.
set(TOVARO_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tovaro)
set(TOVARO_PROGRAM_INSTALL_RPATH "$ORIGIN/../${TOVARO_INSTALL_PRIVATE_LIBDIR}")
# The libraries find each other beside themselves (an executable's RUNPATH does not serve its
# libraries' own needs). This replaces Qt's project default, whose second entry, ../lib from
# the file, leads nowhere from the private folder.
set(CMAKE_INSTALL_RPATH "$ORIGIN")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovaro)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send files to computers on the same network")
set(CPACK_PACKAGE_DESCRIPTION "\
Tovaro sends files between computers on the same local network, with no
account, server, pairing or set-up. Each instance announces itself on the
network and lists the ones it hears. Files dropped on its window go over HTTP
to the picked instance, which stores them in a Tovaro folder in its Downloads
folder.

This package holds the desktop program and tovaro-cli, a headless instance
for scripts and servers.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tovaro developers <tovaro@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries the programs link come from dpkg-shlibdeps. What it cannot see are the QML
# modules the home screen imports, which Qt loads at run time; the icon font is compiled into
# App and needs no package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-layouts
    qml6-module-qtquick-templates
    qml6-module-qtqml-workerscript)

include(CPack)
