#pragma once
// What the dialog's units share among themselves.
#include "game/flow/gcGame.h"

class gcUIDialog;

// The game's list of event, run with the dialog current and four zero arguments.
float RunGameEvent(gcUIDialog& dialog, gcGame::Event which);
