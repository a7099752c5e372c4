#pragma once
// Explicit start-up and shutdown of the core: the root record first, then the
// core classes. Records are filled lazily as well, so the order of start-up
// never changes an id.

// Registers the root class and the core classes. Always succeeds today.
bool CoreStartUp();
// Nothing to release: the type table and the handle table live for the whole program.
void CoreShutDown();
bool IsCoreStarted();
// The core's classes in id order: cBase, cNamed, cObject, cGroup, cFactory.
void RegisterCoreClasses();
