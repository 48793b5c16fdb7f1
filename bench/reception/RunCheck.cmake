# cmake -DBENCH=<reception_bench> [-DFORMAT=xml|dbf] -P RunCheck.cmake: runs the
# benchmark on a small package of the format (XML unless told) and passes when it
# ends with status 0 having printed a line for every stage. No figure is looked at.
if(NOT FORMAT)
  set(FORMAT xml)
endif()
execute_process(COMMAND ${BENCH} --cases 50 --format ${FORMAT} RESULT_VARIABLE status OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "reception_bench ended with status ${status}")
endif()
foreach(stage "exchange set-up" "package checks" "local load" "local checks" "local cost run" "out-of-territory load"
        "out-of-territory checks" "out-of-territory cost run" "final act" "whole reception"
        "floor: inserting" "loads / floor" "whole reception / floor")
  string(FIND "${out}" "| ${stage}" at)
  string(FIND "${out}" "${stage}:" ratio)
  if(at EQUAL -1 AND ratio EQUAL -1)
    message(FATAL_ERROR "no line for \"${stage}\"")
  endif()
endforeach()
