#pragma once
// Registers the network layer's script classes: the network statement and
// state value, the lobby statements, values and string providers.
void RegisterNetworkScriptClasses();
