#pragma once
// Start-up of the game data: its type records, and its look-ups in the
// layers below (the core's entry references: string tables and the plain
// keys of enumerations; the script language's event parameters of calls).
void RegisterDataClasses();
void ConnectGameData();
// Removes what ConnectGameData installed.
void DisconnectGameData();
