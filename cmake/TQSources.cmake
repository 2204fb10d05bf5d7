# tq_check_listed(SOURCES...): every .c/.cpp of the calling folder must be among SOURCES, so a file
# added to the folder but not to its target's list stops the configuration with its name instead
# of being left out of the build.
function(tq_check_listed)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${present})
    if(NOT file IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is in no target: add it to the list in CMakeLists.txt")
    endif()
  endforeach()
endfunction()
