// Script sound: the SoundData and SoundInstance types and the sound functions
// of the tables K and KAudio.
#pragma once

class gmMachine;

void gmRegisterKAudioLib(gmMachine* machine);
