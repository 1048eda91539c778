// The "Direction" library: the constants g_DIRECTION_L 0, _R 1, _U 2, _D 3
// and _INVALID -1, and SignX, SignY, FromSignX and FromSignY, which convert
// between the four screen directions and unit signs (y upwards).
#pragma once

class gmMachine;

void gmRegisterDirectionLib(gmMachine* machine);
