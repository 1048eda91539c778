// The game's sound output, as the application and `gmrun --game` start it: the
// audio device (silent without one), the eight script sound groups and the
// low-pass filter bus every group but the second plays through.
#pragma once

// False when there is no sound output (the game then runs silent). Without
// threads the caller runs the device's update step itself (RunGameAudioStep).
bool StartGameAudio(bool startThreads = true);
// Once per game frame, main thread: the listener zones reach the device.
void GameAudioFrame();
// For a device started without threads, once per frame after the engine's
// update: one update-thread step and every pending stream fill. True while a
// voice is busy (its sound goes on in real time).
bool RunGameAudioStep(float frameTime);
// Releases the references start-up took; the engine shuts the device down
// (or, with shutDownDevice, this call does).
void StopGameAudio(bool shutDownDevice = false);
