# Files of this folder, relative to it.
set(K19VARN_PRESETS_SOURCES
    DesktopTrash.cpp
    FavoritesStore.cpp
    MListBox.cpp
    MPresetManager.cpp
    MTreeView.cpp
    MTreeViewItem.cpp
    NaturalOrder.cpp
    PresetCommands.cpp
    PresetInlinePanels.cpp
    PresetLibrary.cpp
    PresetLibrary.h
    StateBlob.cpp
    TreeLookAndFeels.cpp
    VXUtils.cpp
)
list(TRANSFORM K19VARN_PRESETS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
