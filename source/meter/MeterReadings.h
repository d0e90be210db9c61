#pragma once

#include <atomic>

/** The meter values the audio thread publishes once per processed block.
    Every field is an independent 32-bit atomic: readers on other threads
    load them without locks (relaxed) and must not assume that two fields
    come from the same block. */
struct MeterReadings
{
    std::atomic<float> peakInDb { -140.0f };
    std::atomic<float> clipDepthDb { 0.0f };
    std::atomic<float> signalDb { -140.0f };
    std::atomic<float> clipRingDb { 0.0f };
    std::atomic<float> clipPercent { 0.0f };
    std::atomic<float> truePeakDb { -140.0f };
    std::atomic<float> truePeakMaxDb { -140.0f };
    std::atomic<float> integratedLufs { -100.0f };
    std::atomic<float> lraLu { 0.0f };
    std::atomic<float> lfePeakDb { -140.0f };
    std::atomic<float> clipBalanceFront { 0.0f };
    std::atomic<float> clipBalanceSurround { 0.0f };
    std::atomic<float> clipBalanceHeight { 0.0f };
    std::atomic<bool> loudnessValid { false };

    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (std::atomic<bool>::is_always_lock_free);
};
