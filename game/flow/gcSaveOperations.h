#pragma once
// The save operations of the running game, taken inside the frame between
// two simulation steps: the save writes a state record (a 56-byte header,
// the current profile's group B record, the batch-loaded templates, the
// full game state and the map's batch requests) into the requested
// game-state block; the restore reads it back, loading the saved map first
// when another map runs, and the saved regions. Main thread only.
#include "game/flow/gcServices.h"

#include <cstdint>

class cBitStream;
class gcGameSettings;
class gcMap;

// The largest game-state block a save can fill.
inline constexpr int32_t kSaveRecordCapacity = 0x48000;
// At most this many batch-loaded templates are saved.
inline constexpr int32_t kSavedTemplateLimit = 100;

// Request bit 0 of the settings: the save step (also the seam's entry).
void RunSaveOperation(int32_t ticks);
// Request bit 1: the restore of the requested block.
void RunRestore(int32_t ticks);
// Up to 100 of the map's entity templates that a batch loaded (object flag
// 0x40 and a bit of 0x600), in group order: the count, then per template
// its class id, its id and its reference mask (flags & 0x600).
void WriteLoadedTemplateBatch(const gcMap& map, cBitStream& stream);
// Whether the map's batch-loaded templates differ from the pending batch
// table (one missing from it, or another count).
bool IsLoadedTemplateBatchChanged(const gcMap& map);
// Writes a blank save file for each save slot of the folder, last first;
// without overwrite an existing file is kept; a storage error stops the loop.
void CreateSaveFiles(gcGameSettings& settings, const char* folder, bool overwrite);
// The real entries of the save services.
gcSaveServices SaveServices();
