#pragma once
// The entity clean-ups of the network layer that also run without a network:
// the entities spawned at run time go when a map is deactivated, and those
// whose template was released go when a region or a batch is purged. Main
// thread only.

// Every entity spawned at run time is destroyed without fade; then the
// inactive entities are pruned.
void DestroyFlaggedEntities();
// Every entity spawned at run time whose template no longer resolves is
// destroyed without fade; then the inactive entities are pruned.
void DestroyReleasedEntities();
