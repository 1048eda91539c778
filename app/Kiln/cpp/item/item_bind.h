// The item script library: the updater types ItemUpdaterBasic and
// ItemUpdaterFloater, accepted by the updater manager.
#pragma once

class gmMachine;

void RegisterItemLibrary(gmMachine* machine);
