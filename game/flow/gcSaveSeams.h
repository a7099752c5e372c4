#pragma once
// The save operations until saves are built: a save or a restore request is
// taken and refused as a state record that overflows is refused (the
// request bit cleared, nothing stored, no "OnGameSaved"), with one line the
// first time; the save-slot scan finds no saves. Main thread only.
#include "game/flow/gcServices.h"

// The table of the refusing forms.
gcSaveServices SaveSeamServices();
// The one-time lines are due again (tests).
void ResetSaveSeams();
