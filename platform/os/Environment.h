#pragma once
// The process's environment variables.

namespace platform {

// The variable's value, or null when it is not set.
const char* GetEnvironmentValue(const char* name);

}  // namespace platform
