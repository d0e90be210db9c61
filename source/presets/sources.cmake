# Files of this folder, relative to it.
set(K19VARN_PRESETS_SOURCES
<<<<<<< HEAD
    DefaultPresetSize.cpp
    DefaultPresetSize.h
=======
    MTreeView.cpp
    MTreeViewItem.cpp
    NaturalOrder.cpp
    PresetFileMoves.cpp
>>>>>>> wt-tree
    StateBlob.cpp
    TreeLookAndFeels.cpp
    VXUtils.cpp
)
list(TRANSFORM K19VARN_PRESETS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
