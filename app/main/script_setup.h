// The game's own script libraries. The game registers them after the standard
// libraries, and `gmrun --game` does the same, so that script cases of the
// game's libraries run as they run in the game. Libraries join the list in the
// application's registration order: type ids follow that order.
#pragma once

class gmMachine;

void RegisterGameScriptLibraries(gmMachine* machine);

// Releases what the game's libraries keep outside the machine; called before
// the machine is cleared.
void ShutdownGameScriptLibraries(gmMachine* machine);
