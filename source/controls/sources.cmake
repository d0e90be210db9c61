# Files of this folder, relative to it.
set(K19VARN_CONTROLS_SOURCES
    DriveDial.cpp
    DriveDial.h
    EditableValueLabel.cpp
    EditableValueLabel.h
    FineTuneSlider.cpp
    FineTuneSlider.h
    FlavorSelector.cpp
    FlavorSelector.h
    GestureAttachment.h
    LevelHold.cpp
    LevelHold.h
    ReadoutPanel.cpp
    ReadoutPanel.h
    TrimKnob.cpp
    TrimKnob.h
)
list(TRANSFORM K19VARN_CONTROLS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
