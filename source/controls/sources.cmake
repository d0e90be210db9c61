# Files of this folder, relative to it.
set(K19VARN_CONTROLS_SOURCES
    EditableValueLabel.cpp
    EditableValueLabel.h
    FineTuneSlider.cpp
    FineTuneSlider.h
    ReadoutPanel.cpp
    ReadoutPanel.h
    TrimKnob.cpp
    TrimKnob.h
)
list(TRANSFORM K19VARN_CONTROLS_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
