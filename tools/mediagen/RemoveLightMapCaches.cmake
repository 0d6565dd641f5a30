# Removes the light-map caches of a run directory: they bind rectangles laid out on the meshes the
# media generator made, and a map's digest does not change with its meshes.
# Usage: cmake -DDIR=<maps cache directory> -P RemoveLightMapCaches.cmake
if(NOT DIR)
  message(FATAL_ERROR "DIR is not set")
endif()
file(GLOB_RECURSE caches "${DIR}/*.lm")
if(caches)
  file(REMOVE ${caches})
endif()
