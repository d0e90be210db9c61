# Files of this folder, relative to it.
set(K19VARN_DSP_SOURCES
    VarnDspModule.cpp
    ClipperCurves.cpp
    Oversampler8x.cpp
    ChannelLayout.cpp
    simd/SimdDispatch.cpp
    simd/ClipperKernels.cpp
    simd/ClipperKernelsBaseline.cpp
    simd/ClipperKernelsAvx2.cpp
    simd/ClipperKernelsAvx512.cpp
)
list(TRANSFORM K19VARN_DSP_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")

# The processor's block procedure: part of the plug-in's shared code, not the engine.
set(K19VARN_DSP_PROCESSOR_SOURCES "${CMAKE_CURRENT_LIST_DIR}/PluginProcessorAudio.cpp")
