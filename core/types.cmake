# Run-time types, intrinsic types, type iterators and class types, the XML parser.
list(APPEND ZELCORE_SOURCES
  src/Type.cpp
  src/IntrinsicTypes.cpp
  src/TypeIterator.cpp
  src/XMLParser.cpp
)
list(APPEND ZELCORE_TESTS
  tests/TypeRegistryTest.cpp
  tests/IntrinsicTypesTest.cpp
  tests/TypeIteratorTest.cpp
  tests/XMLParserTest.cpp
  tests/LibraryTest.cpp
)

# The life-cycle test runs a child program that loads the library (and a probe linked
# against it) with dlopen and unloads it again.
if(TARN_BUILD_TESTS)
  add_library(ZELCoreLifeCycleProbe MODULE tests/LibraryLifeCycleProbe.cpp)
  target_link_libraries(ZELCoreLifeCycleProbe PRIVATE ZELCore)
  add_executable(ZELCoreLifeCycleHelper tests/LibraryLifeCycleHelper.cpp)
  target_link_libraries(ZELCoreLifeCycleHelper PRIVATE ${CMAKE_DL_LIBS})
  set_source_files_properties(tests/LibraryTest.cpp PROPERTIES COMPILE_DEFINITIONS
    "ZELCORE_LIFECYCLE_HELPER=\"$<TARGET_FILE:ZELCoreLifeCycleHelper>\";ZELCORE_LIFECYCLE_PROBE=\"$<TARGET_FILE:ZELCoreLifeCycleProbe>\";ZELCORE_LIBRARY_PATH=\"$<TARGET_FILE:ZELCore>\"")
  cmake_language(DEFER CALL add_dependencies ZELCoreTests ZELCoreLifeCycleHelper ZELCoreLifeCycleProbe)
endif()
