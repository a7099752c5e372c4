/*
 * Keeps one copy of the service table; installing replaces both operations together, and resetting
 * makes both null again.
 */
#include "game/script/gcScriptDataServices.h"

namespace {

gcScriptDataServices installed;

}  // namespace

void InstallScriptDataServices(const gcScriptDataServices& services) {
    installed = services;
}

const gcScriptDataServices& GetScriptDataServices() {
    return installed;
}

void ResetScriptDataServices() {
    installed = gcScriptDataServices{};
}
