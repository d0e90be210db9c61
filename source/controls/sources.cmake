# Files of this folder, relative to it.
set(K19VARN_CONTROLS_SOURCES
    DriveDial.cpp
    DriveDial.h
    FlavorSelector.cpp
    FlavorSelector.h
    LevelHold.cpp
    LevelHold.h
)
list(TRANSFORM K19VARN_CONTROLS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
