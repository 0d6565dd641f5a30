# Math, transforms and bit fields, URLs and streams.
list(APPEND ZELCORE_SOURCES
  src/Math.cpp
)
list(APPEND ZELCORE_TESTS
)
