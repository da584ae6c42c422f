# Sources are found by folder so that a new file needs no edit here:
# src/<subsystem>/*.cpp is core, src/<subsystem>/ui/*.cpp is Qt.
set(TINTWELL_SUBSYSTEMS app image correction panorama printing examples)

function(tintwell_sources out kind)
  set(result)
  foreach(sub ${TINTWELL_SUBSYSTEMS})
    if(kind STREQUAL "core")
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${sub}/*.cpp)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${sub}/ui/*.cpp)
      list(FILTER found EXCLUDE REGEX ".*/main\\.cpp$")
    endif()
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
