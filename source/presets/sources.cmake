# Files of this folder, relative to it.
set(K19VARN_PRESETS_SOURCES
    DefaultPresetSize.cpp
    DefaultPresetSize.h
    StateBlob.cpp
    VXUtils.cpp
)
list(TRANSFORM K19VARN_PRESETS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
