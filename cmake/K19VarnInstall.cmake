# Installing on Linux, as the user expects it.
#
#   cmake --install build                   per user: ~/.vst3, ~/.lv2,
#                                           ~/.local/bin and $XDG_DATA_HOME
#   cmake --install build --prefix /usr     the system layout below the prefix
#   -DK19VARN_INSTALL_SYSTEM=ON             the system layout at any prefix
#
# Per user is the default: the plug-in folders of a user are fixed places
# that no prefix describes. Any prefix other than CMake's default asks for the
# system layout, and so does CPack, which packages it as a .deb.
#
# The layout is chosen when installing (a prefix given to `cmake --install` or
# by CPack counts), so the rules run as one install script: this file again,
# included by cmake_install.cmake with K19VARN_INSTALL_STEP set.

if(K19VARN_INSTALL_STEP)
    set(system_layout OFF)
    if(K19VARN_INSTALL_SYSTEM OR NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
        set(system_layout ON)
    endif()

    if(system_layout)
        set(prefix "${CMAKE_INSTALL_PREFIX}")
        set(vst3_dir "${prefix}/lib/vst3")
        set(lv2_dir "${prefix}/lib/lv2")
        set(bin_dir "${prefix}/bin")
        set(data_dir "${prefix}/share")
    else()
        set(home "$ENV{HOME}")
        if(NOT IS_ABSOLUTE "${home}")
            message(FATAL_ERROR "HOME is not set: no user to install for "
                                "(use --prefix /usr for the system layout)")
        endif()
        # The XDG rules ignore a relative value.
        set(data_dir "$ENV{XDG_DATA_HOME}")
        if(NOT IS_ABSOLUTE "${data_dir}")
            set(data_dir "${home}/.local/share")
        endif()
        set(vst3_dir "${home}/.vst3")
        set(lv2_dir "${home}/.lv2")
        set(bin_dir "${home}/.local/bin")
        message(STATUS "Installing for the user: ${home} (--prefix /usr installs for the system)")
    endif()

    foreach(artefact "${K19VARN_VST3_BUNDLE}" "${K19VARN_LV2_BUNDLE}" "${K19VARN_STANDALONE}" "${K19VARN_RENDER}")
        if(NOT EXISTS "${artefact}")
            message(FATAL_ERROR "${artefact} has not been built: build the project before installing")
        endif()
    endforeach()

    # A bundle left from an older build may hold files the new one no longer
    # has; a host would still see them. (A macro: the install manifest is a
    # variable of this scope.)
    macro(k19varn_install_bundle bundle destination)
        get_filename_component(name "${bundle}" NAME)
        file(REMOVE_RECURSE "$ENV{DESTDIR}${destination}/${name}")
        file(INSTALL DESTINATION "${destination}" TYPE DIRECTORY FILES "${bundle}" USE_SOURCE_PERMISSIONS)
    endmacro()
    k19varn_install_bundle("${K19VARN_VST3_BUNDLE}" "${vst3_dir}")
    k19varn_install_bundle("${K19VARN_LV2_BUNDLE}" "${lv2_dir}")

    file(INSTALL DESTINATION "${bin_dir}" TYPE PROGRAM FILES "${K19VARN_STANDALONE}" RENAME k19varn)
    file(INSTALL DESTINATION "${bin_dir}" TYPE PROGRAM FILES "${K19VARN_RENDER}")

    # A launcher finds /usr/bin and /usr/local/bin on its PATH; elsewhere the
    # entry names the program by its full path, quoted as desktop entries
    # quote arguments.
    if(system_layout AND bin_dir MATCHES "^/usr(/local)?/bin$")
        set(K19VARN_DESKTOP_EXEC "k19varn")
    else()
        set(exec "${bin_dir}/k19varn")
        if(exec MATCHES "[^A-Za-z0-9/._+-]")
            string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
            string(REPLACE "\"" "\\\\\"" exec "${exec}")
            string(REPLACE "`" "\\\\`" exec "${exec}")
            string(REPLACE "$" "\\\\$" exec "${exec}")
            string(REPLACE "%" "%%" exec "${exec}")
            set(exec "\"${exec}\"")
        endif()
        set(K19VARN_DESKTOP_EXEC "${exec}")
    endif()
    set(desktop "${K19VARN_INSTALL_WORK_DIR}/audio.corvane.k19varn.desktop")
    configure_file("${K19VARN_LINUX_RESOURCES}/audio.corvane.k19varn.desktop.in" "${desktop}" @ONLY)
    file(INSTALL DESTINATION "${data_dir}/applications" TYPE FILE FILES "${desktop}")
    file(INSTALL DESTINATION "${data_dir}/icons/hicolor/scalable/apps" TYPE FILE
         FILES "${K19VARN_LINUX_RESOURCES}/audio.corvane.k19varn.svg")

    # Where the plug-in's menu looks for them: the data home first, then
    # every folder of XDG_DATA_DIRS (which holds /usr/local/share and /usr/share).
    if(K19VARN_USER_GUIDE_PDFS)
        file(INSTALL DESTINATION "${data_dir}/Corvane/K19 Varn/User Guides" TYPE FILE
             FILES ${K19VARN_USER_GUIDE_PDFS})
    else()
        message(STATUS "User guides: not built, not installed")
    endif()
    return()
endif()

option(K19VARN_INSTALL_SYSTEM "Install the system layout (<prefix>/lib/vst3, <prefix>/bin, ...) even at the default prefix" OFF)

if(NOT TARGET K19Varn_VST3 OR NOT TARGET K19Varn_LV2 OR NOT TARGET K19Varn_Standalone OR NOT TARGET k19varn-render)
    return()
endif()

# Paths of the built artefacts for the install step; the bundles' artefact
# paths hold generator expressions of their own.
set(_install_paths "${CMAKE_BINARY_DIR}/k19varn-install/paths-$<CONFIG>.cmake")
file(GENERATE OUTPUT "${_install_paths}" CONTENT
"set(K19VARN_VST3_BUNDLE [==[$<GENEX_EVAL:$<TARGET_PROPERTY:K19Varn_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>]==])
set(K19VARN_LV2_BUNDLE [==[$<GENEX_EVAL:$<TARGET_PROPERTY:K19Varn_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>]==])
set(K19VARN_STANDALONE [==[$<TARGET_FILE:K19Varn_Standalone>]==])
set(K19VARN_RENDER [==[$<TARGET_FILE:k19varn-render>]==])
set(K19VARN_USER_GUIDE_PDFS [==[${K19VARN_USER_GUIDE_PDFS}]==])
set(K19VARN_LINUX_RESOURCES [==[${PROJECT_SOURCE_DIR}/source/resources/linux]==])
set(K19VARN_INSTALL_WORK_DIR [==[${CMAKE_BINARY_DIR}/k19varn-install]==])
set(K19VARN_INSTALL_SYSTEM ${K19VARN_INSTALL_SYSTEM})
")

install(CODE "set(K19VARN_INSTALL_STEP ON)
include(\"${CMAKE_BINARY_DIR}/k19varn-install/paths-\${CMAKE_INSTALL_CONFIG_NAME}.cmake\")
include(\"${CMAKE_CURRENT_LIST_FILE}\")")

# cpack -G DEB in the build folder: the system layout below /usr.
if(PROJECT_IS_TOP_LEVEL)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGE_NAME k19varn)
    set(CPACK_PACKAGE_VENDOR Corvane)
    set(CPACK_PACKAGE_CONTACT "Corvane <support@corvane.audio>")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "K19 Varn: stabilising peak clipper (VST3, LV2, Standalone)")
    set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_INSTALL_PREFIX /usr)
    # The install step sees the package's own prefix, /usr, and so lays out
    # the system layout; DESTDIR puts it into CPack's staging folder.
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    include(CPack)
endif()
