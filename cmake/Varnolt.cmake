# Shared helpers for Varnolt's targets.

# Warnings and source-level options every target of ours gets.
function(varnolt_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# varnolt_add_library(<name> [DIR <folder>] [DEPS <targets>...] [EXCLUDE <subfolders>...])
# One static library per source folder: every .cpp/.h below the folder (subfolders included),
# target varnolt_<folder>, alias varnolt::<folder>. The folder's parent is the include root,
# so code includes "core/language.h".
# EXCLUDE leaves out subfolders that form libraries of their own (the widget layers).
function(varnolt_add_library folder)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  foreach(_sub IN LISTS ARG_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "^${ARG_DIR}/${_sub}(/|$)")
  endforeach()
  set(_target varnolt_${folder})
  if(_sources OR ARG_SOURCES)
    add_library(${_target} STATIC ${_sources} ${ARG_SOURCES})
    target_include_directories(${_target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${_target} PUBLIC ${ARG_DEPS})
    varnolt_target_options(${_target})
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${_target} INTERFACE ${ARG_DEPS})
  endif()
  add_library(varnolt::${folder} ALIAS ${_target})
endfunction()

# varnolt_add_tests(<name> DEPS <targets>... [WIDGETS])
# One test executable per *_test.cpp file of the current folder; each test case is registered
# with CTest. Window tests run offscreen; labels select the X11 and keyring subsets.
function(varnolt_add_tests folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS" ${ARGN})
  if(ARG_WIDGETS)
    set(_main varnolt_testmain_widgets)
  else()
    set(_main varnolt_testmain)
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(_file IN LISTS _tests)
    get_filename_component(_name ${_file} NAME_WE)
    set(_target test_${folder}_${_name})
    add_executable(${_target} ${_file})
    target_link_libraries(${_target} PRIVATE ${ARG_DEPS} ${_main} varnolt::testsupport GTest::gtest GTest::gmock)
    varnolt_target_options(${_target})
    # One label per test: the discovery step drops list escaping, so a second label would be
    # read as a property name. Files named *_x11_test.cpp or *_keyring_test.cpp need an X server
    # or a keyring session and are run apart by scripts/run-tests.
    set(_label ${folder})
    set(_qpa offscreen)
    if(_name MATCHES "_x11_test$")
      set(_label x11)
      set(_qpa xcb)
    elseif(_name MATCHES "_keyring_test$")
      set(_label keyring)
    endif()
    gtest_discover_tests(${_target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS ${_label} ENVIRONMENT "QT_QPA_PLATFORM=${_qpa}")
  endforeach()
endfunction()
