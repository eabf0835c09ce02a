include(${CMAKE_CURRENT_LIST_DIR}/gtest_groups.cmake)

# Every folder below src/ (or tests/) that holds a CMakeLists.txt is one module.
# Folders are found by themselves so that adding a module touches no shared file.
function(hockey_add_modules root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${root}/*/CMakeLists.txt)
    list(SORT lists)
    foreach(list_file ${lists})
        get_filename_component(dir ${list_file} DIRECTORY)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
        if(rel STREQUAL "tests/support")
            continue()
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()

# Target name of a module folder: src/lib/platform -> lib_platform.
function(hockey_module_name dir out)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${dir})
    string(REPLACE "/" "_" name ${rel})
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# Sources of a module folder: its own .cpp files, or with RECURSE also those of
# its subfolders (a folder split by concern may still build one library).
function(hockey_sources recurse out)
    if(recurse)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# hockey_library([RECURSE] DEPS <module targets...> [LIBS <system libs...>])
# One static library from the .cpp files of the calling folder.
function(hockey_library)
    cmake_parse_arguments(ARG "RECURSE" "" "DEPS;LIBS" ${ARGN})
    hockey_module_name(${CMAKE_CURRENT_SOURCE_DIR} name)
    hockey_sources("${ARG_RECURSE}" sources)
    add_library(${name} STATIC ${sources})
    # Quote-only include path: our src/sys/*.h must never hide <sys/*.h>.
    target_compile_options(${name} PUBLIC "-iquote${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
endfunction()

# hockey_test([RECURSE] [EACH_TEST] [MODULE <target>] DEPS <module targets...>)
# One GoogleTest program from the .cpp files of a folder under tests/,
# testing the module of the mirrored folder under src/ (or MODULE, for a
# program that tests one concern of a larger module), labelled by folder.
# Tests run one process a suite; EACH_TEST gives each test a process of its
# own and starts them first (programs whose tests play whole matches).
function(hockey_test)
    cmake_parse_arguments(ARG "RECURSE;EACH_TEST" "MODULE" "DEPS" ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" name ${rel})
    if(NOT ARG_MODULE)
        set(ARG_MODULE ${name})
    endif()
    hockey_sources("${ARG_RECURSE}" sources)
    # The shared fixtures of the test's layer (tests/support).
    string(REGEX MATCH "^[a-z]+" layer ${rel})
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ${ARG_MODULE} ${ARG_DEPS} test_support_${layer}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_precompile_headers(test_${name} REUSE_FROM test_pch)
    # The system layer's and the engine libraries' tests: the quick unit
    # tests the optimised tree builds alone (target unit_tests).
    if(layer STREQUAL "sys" OR layer STREQUAL "lib")
        set_property(GLOBAL APPEND PROPERTY HOCKEY_UNIT_TESTS test_${name})
    endif()
    if(ARG_EACH_TEST)
        hockey_register_gtest(test_${name} LABEL ${rel} EACH_TEST COST 1000)
    else()
        hockey_register_gtest(test_${name} LABEL ${rel})
    endif()
endfunction()

# hockey_bench(NAME <name> DEPS <module targets...>)
function(hockey_bench)
    cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
    # Sources may follow the targets in DEPS.
    set(sources ${ARG_DEPS})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(FILTER ARG_DEPS EXCLUDE REGEX "\\.cpp$")
    add_executable(bench_${ARG_NAME} ${sources} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(bench_${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
