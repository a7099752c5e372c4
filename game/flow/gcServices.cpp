/*
 * Holds the one set of service tables through which the game flow reaches its providers, and
 * remembers which were installed. An installer copies the caller's table into its slot, the flow
 * reads the set through a const reference, and a reset empties it in place. No lock guards this
 * state.
 */
#include "game/flow/gcServices.h"

#include "game/flow/gcFlowLog.h"

#include <string>

namespace {

gcServiceTables tables;

// The order must match kTableNames, and TableCount stays last because it sizes both arrays.
enum Table : uint32_t { Map, Entities, Interface, Network, Saves, Cinematics, TableCount };
constexpr const char* kTableNames[TableCount] = {"map",   "entities",   "interface", "network",
                                                  "saves", "cinematics"};
bool installed[TableCount] = {};
bool missingLogged = false;

template <class T>
void Install(T& slot, const T& table, Table which) {
    // The whole slot is replaced, so an entry left null in the new table also drops the one
    // installed before.
    slot = table;
    installed[which] = true;
}

}  // namespace

const gcServiceTables& FlowServices() {
    return tables;
}

void InstallMapServices(const gcMapServices& table) { Install(tables.map, table, Map); }
void InstallEntityFlowServices(const gcEntityFlowServices& table) { Install(tables.entities, table, Entities); }
void InstallInterfaceFlowServices(const gcInterfaceFlowServices& table) { Install(tables.interface, table, Interface); }
void InstallNetworkServices(const gcNetworkServices& table) { Install(tables.network, table, Network); }
void InstallSaveServices(const gcSaveServices& table) { Install(tables.saves, table, Saves); }
void InstallCinematicServices(const gcCinematicServices& table) { Install(tables.cinematics, table, Cinematics); }

void ResetFlowServices() {
    tables = gcServiceTables{};
    for (bool& flag : installed) flag = false;
}

void LogMissingFlowServices() {
    if (missingLogged) return;
    // Set before the check, so a first call that finds nothing missing also uses up the report;
    // ResetFlowServices leaves it set.
    missingLogged = true;
    std::string missing;
    for (uint32_t i = 0; i < TableCount; ++i) {
        if (installed[i] || i == Map) continue;
        // With only entities and network installed, the list reads "interface, saves, cinematics".
        if (!missing.empty()) missing += ", ";
        missing += kTableNames[i];
    }
    if (!missing.empty()) FlowLog("game flow: no %s services installed", missing.c_str());
}
