# Math, transforms and bit fields, URLs and streams.
list(APPEND ZELCORE_SOURCES
  src/Math.cpp
  src/Transform.cpp
  src/BitField.cpp
  src/URL.cpp
  src/Stream.cpp
  src/StreamMemory.cpp
  src/StreamLocator.cpp
)
list(APPEND ZELCORE_TESTS
  tests/MathTest.cpp
  tests/TransformTest.cpp
  tests/BitFieldTest.cpp
  tests/URLTest.cpp
  tests/StreamTest.cpp
)
