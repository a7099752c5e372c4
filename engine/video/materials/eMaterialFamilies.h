#pragma once
// Start-up registration of the material families beyond the base and model
// materials: reflection and refraction, projected, shadow and silhouette,
// dynamic-light and the standard materials. The classes join the type
// registry with the engine's types; the programs join the format and shader
// lists before the video resource holders create their device objects.

// Registers the type records of every family's classes.
void RegisterMaterialFamilyClasses();
// Links (and unlinks) every family's vertex formats and pixel shaders.
void RegisterMaterialFamilyPrograms();
void UnregisterMaterialFamilyPrograms();
