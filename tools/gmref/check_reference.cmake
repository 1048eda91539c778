# Regenerates the script reference into OUT and compares it with the pages
# checked in under SOURCE/docs/reference: any difference fails, with the diff
# and the command that refreshes the pages.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${GMREF} ${OUT} ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gmref failed (${status})")
endif()
execute_process(COMMAND diff -ru ${SOURCE}/docs/reference ${OUT}
                RESULT_VARIABLE differ OUTPUT_VARIABLE diff_text ERROR_VARIABLE diff_error)
if(NOT differ EQUAL 0)
  message("${diff_text}${diff_error}")
  message(FATAL_ERROR "docs/reference does not match the bindings. Refresh it with\n"
                      "  cmake --build build --target reference\n"
                      "and commit the pages.")
endif()
