/*
 * Holds the one set of call tables entity code reaches through EntitySeams; installing replaces a
 * whole table.
 */
#include "game/entity/gcEntitySeams.h"

namespace {
gcEntitySeams seams;
}

const gcEntitySeams& EntitySeams() {
    return seams;
}

void InstallEntityNetworkCalls(const gcEntityNetworkCalls& table) {
    seams.network = table;
}

void InstallAttackStateCalls(const gcAttackStateCalls& table) {
    seams.attackState = table;
}

void ResetEntitySeams() {
    seams = gcEntitySeams{};
}
