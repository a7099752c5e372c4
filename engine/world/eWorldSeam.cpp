/*
 * Holds one pointer to the installed services, null until set.
 */
#include "engine/world/eWorldSeam.h"

namespace {
eWorldServices* installed = nullptr;
}

void SetWorldServices(eWorldServices* services) { installed = services; }
eWorldServices* GetWorldServices() { return installed; }
