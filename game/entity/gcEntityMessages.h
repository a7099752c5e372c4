#pragma once
// The queue of entity messages: messages queued while scripts run wait in
// one of two 8192-byte bit streams and are delivered at the start of the
// next frame; the other stream takes what is queued meanwhile. Main thread
// only.
#include <cstdint>

// Delivers the messages queued since the last call; messages queued during
// the delivery wait for the next one.
void DispatchQueuedEntityMessages();
// The messages waiting in the stream being written.
int32_t QueuedEntityMessageCount();
// Empties both streams.
void ResetEntityMessageQueue();
