#pragma once
// The type records of the game flow's classes (and the game settings the
// game object embeds).
void RegisterFlowClasses();
