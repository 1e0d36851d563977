# One static library per source folder, one test program per test folder.
# Sources are picked up by glob so that adding a file needs no edit here.

set(VEXO_WARNINGS -Wall -Wextra -Werror)

function(vexo_module name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT _srcs)
    # A folder whose code is still headers only: keep an empty translation unit
    # so the library target exists for the folders above it.
    set(_srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(vexo_${name} STATIC ${_srcs})
  target_include_directories(vexo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(vexo_${name} PRIVATE ${VEXO_WARNINGS})
  target_link_libraries(vexo_${name} PUBLIC ${ARGN})
endfunction()

function(vexo_module_tests name)
  if(NOT VEXO_BUILD_TESTS)
    return()
  endif()
  file(GLOB _tsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT _tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${_tsrcs})
  target_compile_options(${name}_tests PRIVATE ${VEXO_WARNINGS})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE vexo_${name} vexo_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE VEXO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()
