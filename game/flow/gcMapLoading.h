#pragma once
// The global side of the map's loading sequence: the pending batch table
// that the object-load statement fills (at most 100 entries of class, id and
// mask), the purge selector, the queries the game flow asks, and the
// loader thread's region and batch jobs.
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cBitStream;
class cType;
class gcBackgroundLoader;
struct gcBatchEntry;

// The object-load statement: starts a batch for the requester (the table
// emptied, map flag 0x40000 set) unless one is open, which stays as it is; adds an entry with the mask 0x200 << selector
// (refused when the table is full, the selector is not 0 or 1, or the class
// cannot be made); ends an empty batch (flag 0x40000 cleared).
bool BeginObjectLoadBatch(const cObjectHandle& requester);
[[nodiscard]] bool AddObjectLoadEntry(cType* type, const cGUID& id, int32_t selector);
void EndObjectLoadBatch();
int32_t GetPendingBatchCount();
const gcBatchEntry* GetPendingBatch();
void ClearPendingBatch();
// 0x600 for a negative selector, else 0x200 << selector.
uint32_t GetPurgeMask();

// Only the count and the entries, into the pending table; a count above 100
// is refused (the stream marked overflowed), entries of classes that cannot
// be made are dropped.
bool ReadBatchRequests(cBitStream& stream);

// False while the loader loads a map; else a loaded current map (with the
// game's wanted id when asked).
bool IsCurrentMapReady(bool wanted);
bool IsMapBeingLoaded(bool wanted);
bool IsBatchLoadPending();

// Main thread, before the loader's region round: each request's region is
// made in its slot pool (gcMap::BeginRegionLoad: the region it replaces
// destroyed here); one a slot holds already is the result at once.
void PrepareRegionLoad(gcBackgroundLoader& loader);
// Loader thread: the prepared regions read from their files into their
// slot pools (locked meanwhile), not yet put into the slots: each one read
// moves from the prepared to the loaded results.
bool LoadRegionsJob(gcBackgroundLoader& loader);
// Main thread, the loader idle: a prepared region the round did not take
// goes with its slot pool's memory.
void CollectRegionLoad(gcBackgroundLoader& loader);
