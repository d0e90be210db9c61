# The framework's recommended warnings, for the project's own files only.
#
# A target links k19varn_warnings to ask for them. Options on a linked library
# would reach every file of the target, and JUCE compiles its module sources
# into ours (the plug-in's shared code, the host tests): those keep the
# framework's flags. So the options go on each of the target's own files
# (under source/, tests/, bench/ and tools/), once every target is known, at
# the end of the top directory.

add_library(k19varn_warnings INTERFACE)

get_target_property(k19varn_warning_options juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(K19VARN_WARNINGS_AS_ERRORS)
    list(APPEND k19varn_warning_options -Werror)
endif()
set_target_properties(k19varn_warnings PROPERTIES K19VARN_FILE_OPTIONS "${k19varn_warning_options}")


function(k19varn_warn_own_files target)
    get_target_property(options k19varn_warnings K19VARN_FILE_OPTIONS)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(file IN LISTS sources)
        if(file MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
        if(NOT relative MATCHES "^(source|tests|bench|tools)/")
            continue()
        endif()
        set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS ${options})
    endforeach()
endfunction()

function(k19varn_warn_own_files_in folder)
    get_directory_property(targets DIRECTORY "${folder}" BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(libraries AND "k19varn_warnings" IN_LIST libraries)
            k19varn_warn_own_files(${target})
        endif()
    endforeach()
    get_directory_property(subfolders DIRECTORY "${folder}" SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        k19varn_warn_own_files_in("${subfolder}")
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL k19varn_warn_own_files_in "${PROJECT_SOURCE_DIR}")
