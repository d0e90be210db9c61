# Build-wide options and compiler settings.

option(K19VARN_BUILD_TESTS "Build the unit and integration tests" ON)
option(K19VARN_BUILD_BENCHMARKS "Build the Google Benchmark targets" ON)
option(K19VARN_BUILD_PLUGIN "Build the plug-in formats and everything linking JUCE" ON)
set(K19VARN_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined or thread")
option(K19VARN_FUZZ "Build the libFuzzer targets (clang only; use a build folder of its own)" OFF)
# Off by default: a newer compiler with new warnings must not break a user's build.
option(K19VARN_WARNINGS_AS_ERRORS "Make warnings in the project's own files errors (CI)" OFF)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# The same samples out wherever the plug-in runs: the compiler may not fuse a
# multiply and an add on its own, which it would do only in the kernels built
# for instruction sets that have FMA (and differently in another compiler).
add_compile_options(-ffp-contract=off)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

if(K19VARN_SANITIZE)
    add_compile_options(-fsanitize=${K19VARN_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${K19VARN_SANITIZE})
endif()

# Coverage instrumentation for libFuzzer on everything the fuzzers link,
# JUCE included; only the fuzzer targets themselves link the fuzzer runtime.
if(K19VARN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "K19VARN_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=address)
endif()

find_package(JUCE CONFIG REQUIRED)
include(K19VarnWarnings)
