# k19varn_add_test_suite(<name> SOURCES ... [ENGINE_ONLY] [GUI] [LIBS ...])
#
# One GoogleTest binary per subsystem, registered with CTest as one test.
# ENGINE_ONLY suites link only the framework-free signal chain; the others
# link the plug-in's shared code and start JUCE in tests/support/TestMain.cpp,
# which also points HOME and the XDG folders at a fresh temporary folder.
# GUI suites run under xvfb-run.

find_package(GTest REQUIRED)
find_program(XVFB_RUN xvfb-run)

function(k19varn_add_test_suite name)
    cmake_parse_arguments(ARG "ENGINE_ONLY;GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    target_link_libraries(${name} PRIVATE k19varn_warnings GTest::gtest ${ARG_LIBS})
    if(ARG_ENGINE_ONLY)
        target_link_libraries(${name} PRIVATE k19varn_engine GTest::gtest_main)
    else()
        target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp")
        k19varn_link_shared_code(${name})
    endif()

    set(command $<TARGET_FILE:${name}>)
    if(ARG_GUI)
        if(NOT XVFB_RUN)
            message(FATAL_ERROR "xvfb-run is needed for the GUI tests (apt-get install xvfb xauth)")
        endif()
        set(command ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${command})
    endif()
    add_test(NAME ${name} COMMAND ${command} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config")
endfunction()
