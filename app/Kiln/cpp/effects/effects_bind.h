// The "LaserDrawer" and "EffectsBackgroundDust" script types.
#pragma once

class gmMachine;

void gmRegisterEffectsLib(gmMachine* machine);
