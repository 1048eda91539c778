// The audio library's debug text: K.AudioDebugText draws a line with the debug
// font the audio start-up keeps.
#pragma once

class gmMachine;

namespace varrow_audio {

// Loads the debug font "Fonts/Courier New_10.fnt" (kept until the release).
void KeepAudioDebugFont();
void ReleaseAudioDebugFont();
void RegisterAudioDebugText(gmMachine* machine);

}  // namespace varrow_audio
