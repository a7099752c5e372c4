#pragma once
// Start-up registration of the lighting classes: dynamic lights, projectors
// and shadows with their templates, lens flares, static lights and the
// dynamic fluid template.

void RegisterLightingClasses();
