# Files of this folder, relative to it.
set(K19VARN_PRESETS_SOURCES
    DesktopTrash.cpp
    FavoritesStore.cpp
    InterimTree.cpp
    MListBox.cpp
    MPresetManager.cpp
    StateBlob.cpp
    VXUtils.cpp
)
list(TRANSFORM K19VARN_PRESETS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
