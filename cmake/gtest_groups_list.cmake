# Run by CTest through a program's include file (see gtest_groups.cmake):
# lists the program's tests and writes the add_test calls of its groups.
execute_process(COMMAND "${HOCKEY_GT_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${HOCKEY_GT_DIR}"
                OUTPUT_VARIABLE output RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HOCKEY_GT_EXE} --gtest_list_tests failed (${result}):\n${output}")
endif()
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
# CTest runs every include file in one scope: start each list afresh.
set(script "")
set(suite "")
set(suites "")
set(entries "")
foreach(line IN LISTS lines)
    if(line MATCHES "^Running main" OR line STREQUAL "")
        continue()
    endif()
    # Parameterised names carry a "# GetParam() = ..." comment.
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(NOT line MATCHES "^  ")
        string(REGEX REPLACE "\\.$" "" suite "${line}")
        list(APPEND suites "${suite}")
    elseif(HOCKEY_GT_EACH)
        string(STRIP "${line}" test)
        list(APPEND entries "${suite}.${test}|${suite}.${test}")
    endif()
endforeach()
if(NOT HOCKEY_GT_EACH)
    foreach(suite IN LISTS suites)
        list(APPEND entries "${suite}|${suite}.*")
    endforeach()
endif()
# A skipped test marks its entry skipped only where the entry is that test;
# a suite entry with one test skipped still reports its other tests.
set(skip "")
if(HOCKEY_GT_EACH)
    set(skip "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
endif()
foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 filter)
    set(name "${HOCKEY_GT_LABEL}:${name}")
    string(APPEND script
        "add_test([==[${name}]==] \"${HOCKEY_GT_EXE}\" [==[--gtest_filter=${filter}]==] --gtest_brief=1)\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY \"${HOCKEY_GT_DIR}\" "
        "LABELS [==[${HOCKEY_GT_LABEL}]==] COST ${HOCKEY_GT_COST} ${skip})\n")
endforeach()
file(WRITE "${HOCKEY_GT_OUT}" "${script}")
