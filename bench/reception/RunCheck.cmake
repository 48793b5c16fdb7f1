# cmake -DBENCH=<reception_bench> [-DFORMAT=xml|dbf|budget] [-DARGS=<more arguments>] [-DSTATUS=<status>]
#       [-DEXPECT=<regular expression>] [-DUNREADABLE=<file name> -DWORK=<folder>] -P RunCheck.cmake:
# runs the benchmark on a small package of the format (XML unless told; budget: a budget report
# through the budget run) and passes when it ends with the status (0 unless told) having printed
# a line for every stage of its run, and what the expression matches when one is given. With
# UNREADABLE it receives instead a folder of WORK holding a file of that name that is no such
# file at all, as a user's broken package. No figure is looked at but what the expression asks
# of one.
if(NOT FORMAT)
  set(FORMAT xml)
endif()
if(NOT STATUS)
  set(STATUS 0)
endif()
if(UNREADABLE)
  set(package ${WORK}/unreadable)
  file(REMOVE_RECURSE ${package})
  file(WRITE ${package}/${UNREADABLE} "not what its name says\n")
  set(source --package ${package})
elseif(FORMAT STREQUAL budget)
  set(source --cases 50 --payment budget)
else()
  set(source --cases 50 --format ${FORMAT})
endif()
separate_arguments(more UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${BENCH} ${source} ${more} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "reception_bench ended with status ${status}, not ${STATUS}")
endif()
if(FORMAT STREQUAL budget)
  set(stages "package checks, licences" "load" "checks" "admissible and case-entry checks" "cost run"
      "reconciliation" "registers" "act summary")
else()
  set(stages "package checks" "local load" "local checks" "local cost run" "out-of-territory load"
      "out-of-territory checks" "out-of-territory cost run" "final act")
endif()
foreach(stage "exchange set-up" ${stages} "whole reception" "floor: inserting" "loads / floor" "whole reception / floor")
  string(FIND "${out}" "| ${stage}" at)
  string(FIND "${out}" "${stage}:" ratio)
  if(at EQUAL -1 AND ratio EQUAL -1)
    message(FATAL_ERROR "no line for \"${stage}\"")
  endif()
endforeach()
if(EXPECT AND NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "nothing in the output matches \"${EXPECT}\"")
endif()
