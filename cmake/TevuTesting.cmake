# One QtTest executable per tests/ folder; each test class registers itself and the folder's executable
# runs them all, or only the classes named on its command line.
function(tevu_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(test_${name} ${ARG_SOURCES})
    target_link_libraries(test_${name} PRIVATE tevu_test_support ${ARG_LIBS})
endfunction()

# tevu_register_test(<name> <executable> LABEL unit|integration|emulator [CLASSES c1 c2] [FUNCTIONS f1 f2]
#                    [TIMEOUT s] [SCREEN WIDTHxHEIGHT] [ENV k=v ...])
# FUNCTIONS: only these test functions of the classes (QtTest's `function` or `function:row`).
# unit: offscreen, private XDG folders in the build tree, UTC; runs in parallel.
# integration and emulator: run inside the harness (scripts/harness), one at a time, since they share a display,
# a sound server and the emulators' databases. SCREEN: an integration test that runs in a desktop session of
# its own whose screen has that size (the harness's is 1920x1080).
function(tevu_register_test name exe)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;SCREEN" "CLASSES;FUNCTIONS;ENV" ${ARGN})
    string(JOIN "," classes ${ARG_CLASSES})
    set(command ${exe} ${classes} ${ARG_FUNCTIONS})
    if(ARG_SCREEN)
        set(command ${PROJECT_SOURCE_DIR}/scripts/harness/desktop run --screen ${ARG_SCREEN} --
            $<TARGET_FILE:${exe}> ${classes} ${ARG_FUNCTIONS})
    endif()
    add_test(NAME ${name} COMMAND ${command})
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    set(env ${ARG_ENV} QTWEBENGINE_DISABLE_SANDBOX=1 TEVU_SOURCE_DIR=${PROJECT_SOURCE_DIR})
    if(ARG_LABEL STREQUAL "unit")
        list(APPEND env QT_QPA_PLATFORM=offscreen TZ=UTC XDG_CONFIG_HOME=${home}/config
            XDG_DATA_HOME=${home}/data XDG_CACHE_HOME=${home}/cache)
    else()
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
