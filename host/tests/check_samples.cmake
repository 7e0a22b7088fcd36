# Writes the small samples afresh and compares them with the committed ones.
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${WRITER}" "${WORK}" letter table RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the sample writer failed: ${_result}")
endif()
foreach(_sample letter table)
  file(SHA256 "${WORK}/${_sample}.ewp" _made)
  file(SHA256 "${SAMPLES}/${_sample}.ewp" _committed)
  if(NOT _made STREQUAL _committed)
    message(FATAL_ERROR "samples/${_sample}.ewp is not what the writer makes; run "
                        "ewp4_make_samples samples letter table and review the expected files")
  endif()
endforeach()
