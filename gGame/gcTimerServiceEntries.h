#pragma once
// The game flow's timer and trigger entries, answered by the script's timers
// and the game data's triggers: regions start their "starts with its region"
// timers and switch their triggers when they activate, stop the timers of
// their pool and take their triggers' volumes out when they unload, and
// replicate both.
#include "game/flow/gcServices.h"

gcTimerServices TimerServiceEntries();
