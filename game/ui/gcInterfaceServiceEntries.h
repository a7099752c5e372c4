#pragma once
// The interface entries of the flow's services table: the viewports' and the
// full-screen interface objects, reached through gcUI. Main thread only.
#include "game/data/gcDataServices.h"
#include "game/flow/gcServices.h"

gcInterfaceFlowServices InterfaceServiceEntries();
// The data layer's interface entries: open instances, widget tables, and the
// focused widget and the one under the mouse of the top input dialog of the
// current interface (the full-screen one outside interface operations).
gcInterfaceServices InterfaceDataEntries();
// Every active viewport's interface in index order, then the full-screen
// one; nothing while viewport 0's free camera drives it.
void UpdateAllUIs(int32_t ticks);
