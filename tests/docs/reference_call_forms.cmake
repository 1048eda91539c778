# Writes the call-form page with `gmref --calls` and runs its script block
# through run_doc_snippets.py: each type's method, called in the form the
# reference's type pages state, must run and print its line.
execute_process(COMMAND ${GMREF} --calls ${PAGE} ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gmref --calls failed (${status})")
endif()
execute_process(COMMAND ${PYTHON} ${RUNNER} ${SOURCE} ${GMRUN} ${PAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a method called as the reference states does not run (the script: ${PAGE})")
endif()
