// The "ImmGfx" script library over the immediate-mode batcher.
#pragma once

class gmMachine;

void gmRegisterImmGfxLib(gmMachine* machine);
