/*
 * Computes a wave's value at a given time by reducing the shifted and scaled time to a fraction of
 * one cycle and shaping that fraction by wave type. The two constant types return before any of
 * this.
 */
#include "cCore/cWaveForm.h"

#include "cCore/cMath.h"

#include <cmath>

float cWaveForm::Evaluate(float time) const {
    if (waveType == kWaveConstant) return base;
    if (waveType == kWaveRaised) return base + amplitude;
    float x = (phase + time) * frequency;
    float f = x - std::trunc(x);  // negative for a negative x
    switch (waveType) {
        case kWaveSine:
            return base + amplitude * SinDegrees(f * 360.0f);
        case kWaveTriangle:
            // Fractions 0, 0.25, 0.5 and 0.75 give base - amplitude, base, base + amplitude and
            // base.
            return f < 0.5f ? base + amplitude * (4.0f * f - 1.0f) : base + amplitude * (3.0f - 4.0f * f);
        case kWaveSquare:
            return f < 0.5f ? base + amplitude : base - amplitude;
        case kWaveSawtooth:
        case kWaveSawtoothAlt:
            return base + amplitude * f;
        case kWaveInverseSawtooth:
            return base + amplitude * (1.0f - f);
        default:
            return base;
    }
}
