# tq_add_qtest(NAME SOURCES... [LIBS libs...]): one Qt Test executable registered with CTest.
function(tq_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Core ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    TQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TQ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# tq_add_qtest_folder(PREFIX [LIBS libs...]): every tst_NAME.cpp in the calling folder becomes
# the test PREFIX_NAME, linked to the common library and the test helpers.
function(tq_add_qtest_folder prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    string(REGEX REPLACE "^tst_" "" base ${base})
    set(libs tqcommon ${ARG_LIBS})
    if(TARGET tqtestsupport)
      list(APPEND libs tqtestsupport)
    endif()
    tq_add_qtest(${prefix}_${base} SOURCES ${src} LIBS ${libs})
  endforeach()
endfunction()

# tq_add_qtests(PREFIX NAME... [LIBS libs...]): tst_NAME.cpp of the calling folder becomes the test
# PREFIX_NAME for each NAME, linked to the common library, the test helpers and LIBS.
function(tq_add_qtests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  foreach(base ${ARG_UNPARSED_ARGUMENTS})
    tq_add_qtest(${prefix}_${base} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_${base}.cpp
                 LIBS tqcommon tqtestsupport ${ARG_LIBS})
  endforeach()
endfunction()

# tq_check_qtests(PREFIX): every tst_NAME.cpp of the calling folder has its test PREFIX_NAME, so a
# test file left out of the list stops the configuration instead of never running.
function(tq_check_qtests prefix)
  file(GLOB tests RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(file ${tests})
    string(REGEX REPLACE "^tst_(.*)\\.cpp$" "\\1" base ${file})
    if(NOT TARGET ${prefix}_${base})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is in no test: add ${base} to tq_add_qtests in CMakeLists.txt")
    endif()
  endforeach()
endfunction()
