#pragma once
// Installs the entity entries of the game flow's services table and of the
// game data's entity services, once at start-up.
void InstallEntityServiceEntries();
