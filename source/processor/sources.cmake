# Files of this folder, relative to it.
set(K19VARN_PROCESSOR_SOURCES
    PluginProcessor.cpp
    SessionState.cpp
    ABSlotManager.cpp
    BusLayouts.cpp
)
list(TRANSFORM K19VARN_PROCESSOR_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
