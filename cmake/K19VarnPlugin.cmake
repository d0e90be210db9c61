# The plug-in target: one shared-code library (the target itself) that the
# format wrappers, tests, benchmarks and tools link.

set(K19VARN_LV2_URI "https://corvane.audio/plugins/k19varn")

function(k19varn_add_plugin_target target)
    # Linux's LV2 plug-ins have a wrapper of their own (K19VarnLv2.cmake).
    if(APPLE)
        set(formats AU VST3 Standalone)
    else()
        set(formats VST3 Standalone)
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "K19 Varn"
        COMPANY_NAME "Corvane"
        COMPANY_WEBSITE "https://corvane.audio"
        COMPANY_EMAIL "support@corvane.audio"
        BUNDLE_ID "audio.corvane.k19varn"
        VERSION "${PROJECT_VERSION}"
        PLUGIN_MANUFACTURER_CODE Crvn
        PLUGIN_CODE K19v
        AU_EXPORT_PREFIX K19VarnAU
        AU_MAIN_TYPE kAudioUnitType_Effect
        VST3_CATEGORIES Fx Dynamics
        LV2URI "${K19VARN_LV2_URI}"
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        COPY_PLUGIN_AFTER_BUILD FALSE
        FORMATS ${formats})

    target_compile_definitions(${target}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_USE_MP3AUDIOFORMAT=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        # JACK (and PipeWire's JACK) for the stand-alone application, loaded
        # at run time: a machine without JACK still runs it.
        target_compile_definitions(${target} PUBLIC JUCE_JACK=1)

        # Names users type are drawn with the system's fonts for the
        # characters the display font lacks, found through fontconfig.
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(K19VARN_SYSTEM_FONTS REQUIRED IMPORTED_TARGET fontconfig freetype2)
        target_link_libraries(${target} PRIVATE PkgConfig::K19VARN_SYSTEM_FONTS)
    endif()

    # The stand-alone application is our own, to tell a user without an
    # audio device what is wrong.
    if(TARGET ${target}_Standalone)
        target_sources(${target}_Standalone PRIVATE "${PROJECT_SOURCE_DIR}/source/standalone/StandaloneApp.cpp")
        target_compile_definitions(${target}_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
        target_link_libraries(${target}_Standalone PRIVATE k19varn_warnings)
    endif()

    target_link_libraries(${target}
        PRIVATE
            juce::juce_audio_utils
            juce::juce_audio_formats
            juce::juce_gui_extra
        PUBLIC
            juce::juce_recommended_config_flags)
endfunction()

# Lets a non-plug-in target (test, tool, benchmark) include the plug-in's
# headers and JUCE with exactly the shared code's configuration, and link it.
function(k19varn_link_shared_code target)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:K19Varn,COMPILE_DEFINITIONS>)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:K19Varn,INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PRIVATE K19Varn k19varn_engine)
endfunction()
