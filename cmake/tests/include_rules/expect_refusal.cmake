# Runs the include check on a tree that breaks the layers and passes only
# when the check fails and names every expected fault.
#   cmake -DQOR_ROOT=TREE [-DQOR_RULES=TABLE] -DQOR_EXPECT="fault;fault" -P expect_refusal.cmake
set(check "${CMAKE_CURRENT_LIST_DIR}/../../check_includes.cmake")
set(arguments -DQOR_ROOT=${QOR_ROOT})
if(QOR_RULES)
  list(APPEND arguments -DQOR_RULES=${QOR_RULES})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} -P ${check}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the layers:\n${output}")
endif()
foreach(fault ${QOR_EXPECT})
  string(FIND "${output}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name \"${fault}\":\n${output}")
  endif()
endforeach()
message(STATUS "refused as expected:\n${output}")
