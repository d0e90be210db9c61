# k19varn_add_test_suite(<name> SOURCES ... [ENGINE_ONLY] [GUI] [LIBS ...])
#
# One GoogleTest binary per subsystem, registered with CTest as one test.
# ENGINE_ONLY suites link only the framework-free signal chain; the others
# link the plug-in's shared code and start JUCE in tests/support/TestMain.cpp,
# which also points HOME and the XDG folders at a fresh temporary folder.
# GUI suites run on a private virtual display with a window manager
# (tests/support/with-display.sh), as on a desktop.

find_package(GTest REQUIRED)
find_program(K19VARN_XVFB Xvfb)
find_program(K19VARN_OPENBOX openbox)
if(K19VARN_XVFB AND K19VARN_OPENBOX)
    set(K19VARN_WITH_DISPLAY "${PROJECT_SOURCE_DIR}/tests/support/with-display.sh")
endif()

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
        if(NOT K19VARN_WITH_DISPLAY)
            message(FATAL_ERROR "Xvfb and openbox are needed for the GUI tests (tools/deps.sh test)")
        endif()
        set(command ${K19VARN_WITH_DISPLAY} ${command})
    endif()
    add_test(NAME ${name} COMMAND ${command} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config")
endfunction()
