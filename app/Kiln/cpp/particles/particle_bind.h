// The "ParticleEmitterBasic" script type and the "Particles" library with the
// charge effect.
#pragma once

class gmMachine;

void gmRegisterParticleEmitterLib(gmMachine* machine);
void gmRegisterParticlesLib(gmMachine* machine);
