// The ecology script library: the plant updater type EcologyFloraUpdater,
// accepted by the updater manager.
#pragma once

class gmMachine;

void RegisterEcologyLibrary(gmMachine* machine);
