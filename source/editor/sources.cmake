# Files of this folder, relative to it.
set(K19VARN_EDITOR_SOURCES
    EditorMenu.cpp
    NativeWindow.cpp
    NativeWindow.h
    PluginEditor.cpp
    PluginEditor.h
    TooltipStrip.cpp
    TooltipStrip.h
    UtilityRow.cpp
    UtilityRow.h
    VarnTopStrip.cpp
    VarnTopStrip.h
    VersionWindowGui.cpp
    VersionWindowGui.h
)
list(TRANSFORM K19VARN_EDITOR_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
