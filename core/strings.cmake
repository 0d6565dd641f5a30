# Strings and the string store, string utilities, log, reference counting and the factory,
# variants, dictionaries, data sources and queries.
list(APPEND ZELCORE_SOURCES
  src/String.cpp
  src/StringUtilities.cpp
  src/MD5.cpp
  src/Log.cpp
  src/ReferenceCountable.cpp
  src/ScriptInterface.cpp
  src/Factory.cpp
  src/Variant.cpp
  src/Dictionary.cpp
  src/DataSource.cpp
  src/DataQuery.cpp
)
list(APPEND ZELCORE_TESTS
  tests/StringTest.cpp
  tests/StringUtilitiesTest.cpp
  tests/LogTest.cpp
  tests/ReferenceCountableTest.cpp
  tests/FactoryTest.cpp
  tests/VariantTest.cpp
  tests/DictionaryTest.cpp
  tests/DataSourceTest.cpp
  tests/DataQueryTest.cpp
)
