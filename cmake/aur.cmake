# Helpers shared by every module of the tree.

# Headers under the usual Windows names, and the tree's roots, are visible to everything.
add_library(aur_headers INTERFACE)
target_include_directories(aur_headers INTERFACE
  ${PROJECT_SOURCE_DIR}/platform/include
  ${PROJECT_SOURCE_DIR}/common
  ${PROJECT_SOURCE_DIR})
target_compile_definitions(aur_headers INTERFACE UNICODE _UNICODE)

# aur_module(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# One static library from the .cpp/.c files of the calling folder (tests/ not included); the
# folder's tests/CMakeLists.txt, when present, joins the build with it.
function(aur_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "// ${name} has no sources yet.\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC aur_headers ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(AUR_BUILD_TESTS AND NOT AUR_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# aur_test(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...] [TIMEOUT <s>]
#          [LOCKS <names>...])
# One GoogleTest executable; each test case becomes a CTest test carrying the labels
# (unit, integration, netns, ui, x11). LOCKS names what its cases share with other tests (a
# file beside the program, say): no two tests holding one of them run at once. The shared main() sets AUR_HEADLESS=1 and
# AUR_SOURCE_DIR/AUR_BINARY_DIR unless the environment has them already.
function(aur_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} aur_test_main Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY AUR_TESTS ${name})
  # Tests that build network namespaces or start display servers are held to a few at a time:
  # each has namespaces, daemons and a display of its own, but many at once would compete for
  # the same timers on a loaded machine. A network test takes one of AUR_NETNS_SLOTS locks
  # (spread over the executable's tests), the display tests share one.
  set(lock "")
  set(slots 1)
  if("netns" IN_LIST ARG_LABELS)
    set(lock netns)
    set(slots ${AUR_NETNS_SLOTS})
  elseif("x11" IN_LIST ARG_LABELS)
    set(lock x11)
  endif()
  # The listing runs when ctest starts; a freshly linked sanitizer build read from a cold
  # disk on a busy machine can take far longer than CMake's default five seconds to list.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST ${name}_TESTS)
  # The discovery hands its PROPERTIES on as one flat list of words, so a value that is a
  # list (two labels) falls apart into names and values of its own and takes the time-out
  # with it. The properties are set here instead, by a script ctest reads after the
  # discovery's, on every test that it listed.
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(CONFIGURE OUTPUT ${properties} CONTENT "if(${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT})
  set(slot 0)
  foreach(test IN LISTS ${name}_TESTS)
    set(locks ${ARG_LOCKS})
    if(NOT \"${lock}\" STREQUAL \"\")
      list(APPEND locks ${lock}-\${slot})
      math(EXPR slot \"(\${slot} + 1) % ${slots}\")
    endif()
    if(locks)
      set_tests_properties(\${test} PROPERTIES RESOURCE_LOCK \"\${locks}\")
    endif()
  endforeach()
endif()
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# aur_fuzzer(<name> SOURCES <files>... LIBS <targets>... CORPUS <dir>)
function(aur_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY AUR_FUZZERS "${name}|${ARG_CORPUS}")
endfunction()
include(aur_resources)
