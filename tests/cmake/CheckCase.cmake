# One case of a check script run over a small made-up tree: the check at
# `check` runs on `tree`; it must fail (expected 1) or pass (expected 0), and
# a failure must name the file (its output matching `names`). A case that
# does not hold is reported with `what` and counted in `failures`.
function(kt_check_case tree check what expected names)
    execute_process(COMMAND ${CMAKE_COMMAND} -DKT_ROOT=${tree} -P ${check}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE output)
    if(result EQUAL 0)
        set(got 0)
    else()
        set(got 1)
    endif()
    if(NOT got EQUAL expected)
        message(SEND_ERROR "${what}: expected ${expected}, got ${got}\n${output}")
        math(EXPR failures "${failures} + 1")
    elseif(got EQUAL 1 AND NOT output MATCHES "${names}")
        message(SEND_ERROR "${what}: the failure does not name the file\n${output}")
        math(EXPR failures "${failures} + 1")
    endif()
    set(failures ${failures} PARENT_SCOPE)
endfunction()
