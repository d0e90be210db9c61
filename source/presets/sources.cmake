# Files of this folder, relative to it.
set(K19VARN_PRESETS_SOURCES
    DefaultPresetSize.cpp
    DefaultPresetSize.h
    DesktopTrash.cpp
    FavoritesStore.cpp
    MListBox.cpp
    MPresetManager.cpp
    MTreeView.cpp
    MTreeViewItem.cpp
    NaturalOrder.cpp
    PresetFileMoves.cpp
    StateBlob.cpp
    TreeLookAndFeels.cpp
    VXUtils.cpp
)
list(TRANSFORM K19VARN_PRESETS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
