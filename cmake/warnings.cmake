# Warnings are errors for the project's own targets only.
function(sitefall_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion-null
    -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
endfunction()

# sitefall_library(name SOURCES... [DEPS ...])
function(sitefall_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${SITEFALL_SRC})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  sitefall_warnings(${name})
endfunction()

# sitefall_test(name SOURCES... DEPS ...): one executable per area, registered with CTest.
function(sitefall_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE SITEFALL_ASSETS_DIR="${SITEFALL_ASSETS}"
    SITEFALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SITEFALL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  sitefall_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# sitefall_journey_test(name SOURCES... DEPS ...): a test executable of journeys (the shipped
# game driven from player input); its tests carry the CTest label "journey".
function(sitefall_journey_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sitefall_test_support ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE SITEFALL_ASSETS_DIR="${SITEFALL_ASSETS}"
    SITEFALL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SITEFALL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  sitefall_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS journey)
endfunction()
