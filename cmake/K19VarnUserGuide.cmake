# The user guide PDFs (dark and print editions) from docs/user-guide, made by
# WeasyPrint with Python-Markdown. Without them the target is left out and
# the build goes on; everything else still builds and installs.
#
# Sets K19VARN_USER_GUIDE_PDFS to the PDFs the build makes (empty without).

set(K19VARN_USER_GUIDE_PDFS "")
set(K19VARN_GUIDE_SOURCE_DIR "${PROJECT_SOURCE_DIR}/docs/user-guide")

# WeasyPrint and Markdown are Debian's Python modules: prefer Debian's own
# interpreter over whatever python3 comes first on the PATH.
if(NOT K19VARN_GUIDE_PYTHON)
    find_program(_k19varn_python_path NAMES python3)
    foreach(candidate /usr/bin/python3 "${_k19varn_python_path}")
        if(candidate AND EXISTS "${candidate}")
            execute_process(COMMAND "${candidate}" -c "import markdown, weasyprint"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
            if(status EQUAL 0)
                set(K19VARN_GUIDE_PYTHON "${candidate}" CACHE FILEPATH
                    "Python interpreter with the markdown and weasyprint modules, for the user guides")
                break()
            endif()
        endif()
    endforeach()
    unset(_k19varn_python_path CACHE)
endif()

if(NOT K19VARN_GUIDE_PYTHON)
    message(STATUS "User guides: not built (needs WeasyPrint and Python-Markdown: "
                   "apt-get install weasyprint python3-markdown)")
    return()
endif()
message(STATUS "User guides: built with ${K19VARN_GUIDE_PYTHON}")

set(_guide_dir "${CMAKE_BINARY_DIR}/user-guides")
set(_guide_dark "${_guide_dir}/K19 Varn User Guide-EN_D.pdf")
set(_guide_print "${_guide_dir}/K19 Varn User Guide-EN.pdf")
file(GLOB _guide_images CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/images/*.png")
# The list itself is a dependency: a picture that goes away (or comes with an
# old time stamp) must still make the PDFs again. Written only when it changes.
file(CONFIGURE OUTPUT "${_guide_dir}/pictures.txt" CONTENT "${_guide_images}\n")

add_custom_command(
    OUTPUT "${_guide_dark}" "${_guide_print}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_guide_dir}"
    COMMAND "${K19VARN_GUIDE_PYTHON}" "${K19VARN_GUIDE_SOURCE_DIR}/make-guide.py"
            "${K19VARN_GUIDE_SOURCE_DIR}/user-guide.md" "${PROJECT_VERSION}"
            "${_guide_dark}:${K19VARN_GUIDE_SOURCE_DIR}/dark.css"
            "${_guide_print}:${K19VARN_GUIDE_SOURCE_DIR}/print.css"
    DEPENDS
        "${K19VARN_GUIDE_SOURCE_DIR}/make-guide.py"
        "${K19VARN_GUIDE_SOURCE_DIR}/user-guide.md"
        "${K19VARN_GUIDE_SOURCE_DIR}/guide.css"
        "${K19VARN_GUIDE_SOURCE_DIR}/dark.css"
        "${K19VARN_GUIDE_SOURCE_DIR}/print.css"
        "${PROJECT_SOURCE_DIR}/source/resources/VT323-Regular.ttf"
        ${_guide_images}
        "${_guide_dir}/pictures.txt"
    COMMENT "Making the user guide PDFs"
    VERBATIM)

add_custom_target(k19varn_user_guides ALL DEPENDS "${_guide_dark}" "${_guide_print}")
set(K19VARN_USER_GUIDE_PDFS "${_guide_dark}" "${_guide_print}")
