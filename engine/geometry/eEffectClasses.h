#pragma once
// Start-up registration of the effect classes: decals, camera effects, sky
// and weather.

void RegisterEffectClasses();
