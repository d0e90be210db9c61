# The LV2 plug-ins (Linux): a wrapper of the project's own around the
# processor and its editor, with control ports and one plug-in per bus
# layout, in the bundle K19Varn_artefacts/<config>/LV2/K19 Varn.lv2. Its
# description is written at build time by k19varn-lv2-ttl from the
# processor's own parameters, so the bundle cannot disagree with them.

include("${CMAKE_CURRENT_SOURCE_DIR}/lv2/sources.cmake")

# The shared code's configuration, but the system's LV2 headers (lv2-dev)
# rather than the copy JUCE carries for its own hosting.
function(k19varn_link_lv2_code target)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:K19Varn,COMPILE_DEFINITIONS>
        "K19VARN_LV2_URI=\"${K19VARN_LV2_URI}\"")
    target_include_directories(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:K19Varn,INCLUDE_DIRECTORIES>,EXCLUDE,/LV2_SDK>)
    target_link_libraries(${target} PRIVATE K19Varn k19varn_engine k19varn_warnings)
endfunction()

set(K19VARN_LV2_BUNDLE_DIR "$<GENEX_EVAL:$<TARGET_PROPERTY:K19Varn,LIBRARY_OUTPUT_DIRECTORY>>/LV2/K19 Varn.lv2")

add_executable(k19varn-lv2-ttl ${K19VARN_LV2_TURTLE_SOURCES} ${K19VARN_LV2_DESCRIPTION_SOURCES})
k19varn_link_lv2_code(k19varn-lv2-ttl)

add_library(K19Varn_LV2 MODULE ${K19VARN_LV2_SOURCES} ${K19VARN_LV2_DESCRIPTION_SOURCES})
k19varn_link_lv2_code(K19Varn_LV2)
target_link_options(K19Varn_LV2 PRIVATE "-Wl,--no-undefined")
set_target_properties(K19Varn_LV2 PROPERTIES
    OUTPUT_NAME "K19 Varn"
    LIBRARY_OUTPUT_DIRECTORY "${K19VARN_LV2_BUNDLE_DIR}"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE
    # Read by the tests and the install rules, as for the other formats.
    JUCE_PLUGIN_ARTEFACT_FILE "${K19VARN_LV2_BUNDLE_DIR}")


# The processor loads (and may create) the default preset: it does so in a
# home of the build's own, never the user's.
set(ttl_home "${CMAKE_CURRENT_BINARY_DIR}/lv2-ttl-home")
add_custom_command(TARGET K19Varn_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E env "HOME=${ttl_home}" "XDG_DATA_HOME=${ttl_home}/data" "XDG_CONFIG_HOME=${ttl_home}/config"
            $<TARGET_FILE:k19varn-lv2-ttl> "$<TARGET_FILE_DIR:K19Varn_LV2>" "$<TARGET_FILE_NAME:K19Varn_LV2>" "${PROJECT_VERSION}"
    VERBATIM)
add_dependencies(K19Varn_LV2 k19varn-lv2-ttl)
add_dependencies(K19Varn_All K19Varn_LV2)
