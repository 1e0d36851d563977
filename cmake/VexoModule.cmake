# One static library per source folder, one test program per test folder.
# Sources are picked up by glob so that adding a file needs no edit here.

# Warnings are errors in the Debug build, the one the tests and CI build, so a
# warning stops the change that brings it. The optimised builds users make
# (Release, RelWithDebInfo, the ThreadSanitizer build at -O1) print warnings
# but do not fail on them: GCC's flow warnings at -O1 and above (maybe-
# uninitialized inside std::optional, stringop-overflow inside std::vector)
# come and go with the compiler's inlining, and a user's build must not stop on
# one that a compiler update brings. VEXO_WERROR=ON makes them errors there too.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT VEXO_TSAN)
  set(_vexo_werror_default ON)
else()
  set(_vexo_werror_default OFF)
endif()
option(VEXO_WERROR "Treat compiler warnings as errors" ${_vexo_werror_default})
set(VEXO_WARNINGS -Wall -Wextra)
if(VEXO_WERROR)
  list(APPEND VEXO_WARNINGS -Werror)
endif()
# GCC 12 at -O3 reports overflows and null arguments inside std::vector's
# range insert that cannot happen; those two checks stay out of Release.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VEXO_WARNINGS $<$<CONFIG:Release>:-Wno-stringop-overflow> $<$<CONFIG:Release>:-Wno-nonnull>)
endif()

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
  # Tests that need a real display (files named *XvfbTest.cpp) form a second
  # program, <folder>_xvfb_tests, whose tests carry the CTest label "xvfb".
  file(GLOB _xsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*XvfbTest.cpp)
  if(_xsrcs)
    list(REMOVE_ITEM _tsrcs ${_xsrcs})
    _vexo_test_program(${name} ${name}_xvfb_tests "xvfb" ${_xsrcs})
  endif()
  if(_tsrcs)
    _vexo_test_program(${name} ${name}_tests "" ${_tsrcs})
  endif()
endfunction()

function(_vexo_test_program name program labels)
  add_executable(${program} ${ARGN})
  target_compile_options(${program} PRIVATE ${VEXO_WARNINGS})
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${program} PRIVATE vexo_${name} vexo_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${program} PRIVATE VEXO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # One CTest entry per program: a sanitizer build pays a noticeable start-up
  # cost per process, so running each program once keeps CI time flat as the
  # number of tests grows. GoogleTest still reports every failing case.
  add_test(NAME ${program} COMMAND ${program} --gtest_brief=1)
  set_tests_properties(${program} PROPERTIES TIMEOUT 1200)
  if(labels)
    set_tests_properties(${program} PROPERTIES LABELS ${labels})
  endif()
endfunction()
