# Files of this folder, relative to it.
set(K19VARN_DSP_SOURCES
    VarnDspModule.cpp
    Oversampler8x.cpp
    ChannelLayout.cpp
    SimdDispatch.cpp
)
list(TRANSFORM K19VARN_DSP_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")

# The processor's block procedure: part of the plug-in's shared code, not the engine.
set(K19VARN_DSP_PROCESSOR_SOURCES "${CMAKE_CURRENT_LIST_DIR}/PluginProcessorAudio.cpp")
