#pragma once
// The start-up registration of the engine, game and network layers, run by
// main after the core's start-up: type records, video holders, message
// types, the named static pools with the link managers that draw from them,
// the timing values several layers read, the sound categories and the
// device lock. Steps that need clean-up record a teardown; the shutdown runs
// the recorded teardowns newest first, before the core shuts down. Main
// thread only.
#include <cstdint>

class cMemPool;

// Runs every step in order. When one fails, the teardowns recorded so far
// run and the result is false. Again while registered: nothing, true.
[[nodiscard]] bool RegisterAllClasses();
// Runs the recorded teardowns in reverse; nothing when not registered.
void UnregisterAllClasses();
bool AreAllClassesRegistered();

// Every type record of the engine, game and network layers, through each
// class's GetStaticType.
void RegisterEngineAndGameTypes();

// The named static pools of the registration, null while not registered.
enum class StartUpPool : uint32_t { VolumeLinks, GeomLinks, Physics, Game, Count };
cMemPool* GetStartUpPool(StartUpPool which);

// Test hook: called with each step's name after it ran (shutDown false) and
// before its teardown runs (shutDown true). Answering false after a step ran
// makes it count as failed. Null removes it.
using RegistrationTrace = bool (*)(const char* step, bool shutDown);
void SetRegistrationTrace(RegistrationTrace trace);
