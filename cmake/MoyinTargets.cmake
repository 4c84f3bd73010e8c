# How a target says what it offers and what it is.
#
# Headers: every target gets an include root of its own in the build tree, holding links to exactly
# the headers it lists, under its subsystem's folder name (build/include/<target>/<subsystem>/X.h).
# So `#include "core/Labels.h"` resolves only in a target that links moyin_core, and a target that
# uses another's header without linking it fails to compile instead of leaning on a shared src/ root.
# Headers of one target include each other by plain name ("PaintImage.h"), which the compiler finds
# beside the including header, link or not.
#
#   moyin_headers(<target> [SUBSYSTEM <name>] <header>... [PRIVATE <header>...])
#     SUBSYSTEM defaults to the name of the current source folder; PRIVATE headers are reachable
#     by the target's own sources only.
function(moyin_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUBSYSTEM" "PRIVATE")
  if(NOT arg_SUBSYSTEM)
    get_filename_component(arg_SUBSYSTEM ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  _moyin_header_root(${target} ${scope} ${CMAKE_BINARY_DIR}/include/${target} ${arg_SUBSYSTEM}
                     ${arg_UNPARSED_ARGUMENTS})
  if(arg_PRIVATE)
    _moyin_header_root(${target} PRIVATE ${CMAKE_BINARY_DIR}/include-private/${target} ${arg_SUBSYSTEM}
                       ${arg_PRIVATE})
  endif()
endfunction()

function(_moyin_header_root target scope root subsystem)
  # Rebuilt on every configure, so a header taken off the list stops being reachable.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${subsystem})
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${target}: header ${header} does not exist")
    endif()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${subsystem}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Engines are the targets without widgets (the window program, the command-line tool and the tests
# build on them). Each one declared here is checked by the test that refuses Qt6::Widgets in an
# engine's link closure (tests/build).
function(moyin_engine target)
  set_property(GLOBAL APPEND PROPERTY MOYIN_ENGINES ${target})
endfunction()
