// The script types FrameAnimationDataBank, FrameAnimationInstanceManager and
// FrameAnimationInstance (constructors in K) with the constants
// g_FRAMEANIMATION_MODE_ONCE and g_FRAMEANIMATION_MODE_LOOP.
#pragma once

class gmMachine;

void gmRegisterFrameAnimationLib(gmMachine* machine);
