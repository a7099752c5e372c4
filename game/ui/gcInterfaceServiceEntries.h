#pragma once
// The interface entries of the flow's services table: the viewports' and the
// full-screen interface objects, reached through gcUI. Main thread only.
#include "game/flow/gcServices.h"

gcInterfaceFlowServices InterfaceServiceEntries();
// Every active viewport's interface in index order, then the full-screen
// one; nothing while viewport 0's free camera drives it.
void UpdateAllUIs(int32_t ticks);
