# Files of this folder, relative to it.
set(K19VARN_METER_SOURCES
    KWeighting.cpp
    VarnMeter.cpp
)
list(TRANSFORM K19VARN_METER_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
