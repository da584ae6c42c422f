# One library target per layer, each linking only what lies below it:
#
#   base <- tifflib <- image <- correction <- panorama, printing, examples <- app
#
# src/<layer>/*.cpp is the layer's core target (no Qt); src/<layer>/ui/*.cpp
# is its <layer>_ui target. A target sees only the headers of its own folder
# and of the folders below it: its include root is a folder of links to
# exactly those, so an include that points up does not build.
set(TINTWELL_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# The folders a layer may include from, itself last.
set(TINTWELL_SEES_base base)
set(TINTWELL_SEES_tifflib base tifflib)
set(TINTWELL_SEES_image base tifflib image)
set(TINTWELL_SEES_correction base tifflib image correction)
set(TINTWELL_SEES_panorama base tifflib image correction panorama)
set(TINTWELL_SEES_printing base tifflib image correction printing)
set(TINTWELL_SEES_examples base tifflib image correction examples)
set(TINTWELL_SEES_app base tifflib image correction panorama printing examples app)
set(TINTWELL_SEES_cli base tifflib image correction panorama printing examples cli)

# The layer's include root: <build>/include-roots/<layer>/<folder> -> src/<folder>.
function(tintwell_include_root layer out)
  set(root ${TINTWELL_INCLUDE_ROOTS}/${layer})
  foreach(folder ${TINTWELL_SEES_${layer}})
    if(NOT EXISTS ${root}/${folder})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# tintwell_layer(<layer> [core|ui] LINKS <targets...>)
# Creates <layer> (core) or <layer>_ui from the layer's sources; a layer
# with no sources becomes an interface target, so that those above can
# still name it.
function(tintwell_layer layer kind)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  if(kind STREQUAL "core")
    set(target ${layer})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  else()
    set(target ${layer}_ui)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/ui/*.cpp)
    list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  endif()
  tintwell_include_root(${layer} root)
  if(sources)
    add_library(${target} STATIC ${sources} ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${target} PRIVATE ${root})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
  endif()
endfunction()
