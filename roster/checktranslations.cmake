# Fails when a translated text of SOURCES has no finished translation in TS.
#   cmake -DLUPDATE=path -DTS=catalogue.ts -DWORK=scratch.ts -DSOURCES="a.cpp|b.ui" -P checktranslations.cmake
# lupdate merges the texts of the sources into a copy of the catalogue; a text that the catalogue
# lacks, or holds unfinished, comes out unfinished.
foreach(var LUPDATE TS WORK SOURCES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "checktranslations: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" SOURCES "${SOURCES}")
configure_file(${TS} ${WORK} COPYONLY)
execute_process(COMMAND ${LUPDATE} -silent -no-obsolete -locations none ${SOURCES} -ts ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "checktranslations: lupdate failed:\n${output}")
endif()

file(READ ${WORK} merged)
string(REGEX MATCHALL "<message>[^<]*<source>[^<]*</source>[^<]*<translation type=\"unfinished\"" unfinished "${merged}")
if(unfinished)
  set(texts "")
  foreach(entry ${unfinished})
    string(REGEX REPLACE ".*<source>([^<]*)</source>.*" "\\1" text "${entry}")
    string(APPEND texts "\n  ${text}")
  endforeach()
  message(FATAL_ERROR "${TS}: texts without a finished translation:${texts}")
endif()
