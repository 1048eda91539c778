// The building script library: the PowerCableDrawer type and its constructor
// K.NewPowerCableDrawer.
#pragma once

class gmMachine;

void gmRegisterBuildingLib(gmMachine* machine);
