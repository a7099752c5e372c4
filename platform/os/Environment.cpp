/*
 * Looks a variable up with getenv; a null name counts as not set.
 */
#include "platform/os/Environment.h"

#include <cstdlib>

namespace platform {

const char* GetEnvironmentValue(const char* name) {
    return name != nullptr ? std::getenv(name) : nullptr;
}

}  // namespace platform
