/*
 * Describes a wave by its type and four numbers, and evaluates it at any time without keeping
 * state.
 */
#pragma once
// Periodic waves that animate material parameters over time in seconds.
#include <cstdint>
#include <type_traits>

enum : uint32_t {
    kWaveConstant = 0,
    kWaveRaised = 1,
    kWaveSine = 2,
    kWaveTriangle = 3,
    kWaveSquare = 4,
    kWaveSawtooth = 5,
    kWaveInverseSawtooth = 6,
    kWaveSawtoothAlt = 7,
};

struct cWaveForm {
    float base;
    float amplitude;
    // Added to the time before frequency scales it, so it is a time shift and not a fraction of a
    // cycle.
    float phase;
    float frequency;
    uint32_t waveType;

    float Evaluate(float time) const;
};

static_assert(sizeof(cWaveForm) == 20 && std::is_trivially_copyable_v<cWaveForm>);
