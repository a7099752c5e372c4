#pragma once
// Registers the type record of every script class (ids only, no names).
void RegisterScriptClasses();
