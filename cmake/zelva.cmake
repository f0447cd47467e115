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

# zelva_bind_locally(<target> [REPLACEABLE <dynamic list>]): a shared
# library's calls to its own functions go straight to them, not through its
# procedure linkage table, so that nothing outside replaces a function the
# library defines for the library's own callers; but those named in the
# linker's dynamic list, which a program linking the library may replace.
# The exports stay exported, and a weak reference to a function the library
# does not define still reads as null. Variables are left as they are: a
# program's copy of one the library defines is the one both use.
function(zelva_bind_locally target)
  cmake_parse_arguments(B "" "REPLACEABLE" "" ${ARGN})
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  if(B_REPLACEABLE)
    # A dynamic list binds every symbol it does not name locally, variables
    # too: the variables are named as well.
    target_link_options(${target} PRIVATE -Wl,--dynamic-list=${B_REPLACEABLE} -Wl,--dynamic-list-data)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${B_REPLACEABLE})
  endif()
endfunction()
