# Imported targets for the Debian packages the project builds against.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

# OGRE's own package config (its pkg-config file for Bites wants SDL2, which we do not use).
find_package(OGRE REQUIRED CONFIG PATHS /usr/lib/x86_64-linux-gnu/OGRE/cmake)
add_library(Tarn::OGRE INTERFACE IMPORTED)
target_link_libraries(Tarn::OGRE INTERFACE OgreMain OgreOverlay)
# The desktop part (configuration dialog, window messages; it brings X11 and SDL2) is the
# client's alone: the dedicated server never links it.
add_library(Tarn::OGREBites INTERFACE IMPORTED)
target_link_libraries(Tarn::OGREBites INTERFACE OgreBites)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(OIS REQUIRED IMPORTED_TARGET OIS)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

# The embedded interpreter is Debian's Python 3.11, never one found first on PATH.
set(Python3_EXECUTABLE /usr/bin/python3.11)
set(Python3_ROOT_DIR /usr)
set(Python3_FIND_STRATEGY LOCATION)
find_package(Python3 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Embed Development.Module)
find_package(Boost 1.74 REQUIRED COMPONENTS python311)

# Where OGRE keeps its plug-ins; plugins.cfg names this folder.
if(NOT OGRE_PLUGIN_DIR)
  set(OGRE_PLUGIN_DIR /usr/lib/x86_64-linux-gnu/OGRE)
endif()

# CImg: header only, without its own display code.
add_library(Tarn::CImg INTERFACE IMPORTED)
target_compile_definitions(Tarn::CImg INTERFACE cimg_display=0 cimg_use_vt100=0)
