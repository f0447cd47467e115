# Helpers shared by every folder's CMakeLists.

# zelva_sources(<var> <dir>): the C++ sources of one folder, not recursing. A
# folder that does not exist stops the configuration; a target given no sources
# stops it too (add_library and add_executable refuse an empty list).
function(zelva_sources var dir)
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "zelva_sources: no folder ${dir}")
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${var} ${_srcs} PARENT_SCOPE)
endfunction()

include(GoogleTest)

# zelva_test(<name> SOURCES ... LIBS ... [NATIVE_ONLY])
# One GoogleTest executable. NATIVE_ONLY marks tests heavy in computation that
# would take too long under emulation; they are not built in the i386 build.
function(zelva_test name)
  cmake_parse_arguments(T "NATIVE_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(T_NATIVE_ONLY AND ZELVA_I386)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # Parameterised cases keep the names their suites give them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
endfunction()
