#pragma once
// The game flow's entries of the game data's services table: the entity of
// player 0 to 7 and the time scale.
void InstallFlowDataServices();
