# Registers a GoogleTest program with CTest in groups, at test time (after the
# build, like gtest_discover_tests' PRE_TEST mode): one CTest entry per test
# suite, which runs the suite's tests in one process, or with EACH_TEST one
# entry per test for programs whose tests each play a whole match. A process
# per test would cost more than most tests. A failing entry prints gtest's own
# "[  FAILED  ]" lines, which name the test.
#
# hockey_register_gtest(<target> LABEL <label> [EACH_TEST] [COST <n>])
function(hockey_register_gtest target)
    cmake_parse_arguments(ARG "EACH_TEST" "LABEL;COST" "" ${ARGN})
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(_exe \"$<TARGET_FILE:${target}>\")
if(EXISTS \"\${_exe}\")
  if(NOT EXISTS \"${list_file}\" OR NOT \"${list_file}\" IS_NEWER_THAN \"\${_exe}\")
    set(HOCKEY_GT_EXE \"\${_exe}\")
    set(HOCKEY_GT_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
    set(HOCKEY_GT_LABEL \"${ARG_LABEL}\")
    set(HOCKEY_GT_EACH \"${ARG_EACH_TEST}\")
    set(HOCKEY_GT_COST \"${ARG_COST}\")
    set(HOCKEY_GT_OUT \"${list_file}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/gtest_groups_list.cmake\")
  endif()
  include(\"${list_file}\")
else()
  add_test(${ARG_LABEL}:NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
