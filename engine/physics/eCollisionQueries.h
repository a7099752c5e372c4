#pragma once
// Installs the room walks as the answers of the physics layer's query hooks:
// ray casts, sphere casts, the sphere cull, the broad phase's static cull
// and the fluid search of simulated parts.
// Bad input (a non-finite start, direction, length or radius, or a zero
// direction) answers false with nothing walked and the hit record untouched;
// a negative ray length casts 1e6.
void InstallCollisionQueries();
// Clears the five hooks.
void RemoveCollisionQueries();
