// The key recording file ("keyrecord.bin" unless renamed): little-endian
// 32-bit records of controller input frames and idle runs, read through the
// virtual file layer. One stream of frames serves every controller fed from
// it, in the order of the feeding calls; the idle count is shared. A record
// is played only once the header after it has been read, so the last record
// of a file is never played (the writer ends its files with an idle header).
#pragma once
#include "engine/core/types.h"

class GM_Controller;

namespace varrow_misc {

// Feeds the controller the next recorded frame and stamps it with `time`;
// false (the controller answering live) when no frame could be read, which
// also closes the file.
bool ReadPlaybackFrame(GM_Controller* controller, i32 time);
// Appends one frame per controller, from the live state of its slot. The
// frames go to a temporary file beside the recording, renamed over it when
// the recording is closed (SetRecPlayFile, or the scripts' shutdown). False
// when the file cannot be made or is open for playback, or a write failed.
bool RecordPlaybackFrames(GM_Controller* const* controllers, i32 count);
// Closes the file (finishing a recording) and takes the new name (at most
// 1023 characters).
void SetRecPlayFile(const char* name);
void CloseRecPlayFile();
const char* GetRecPlayFile();

}  // namespace varrow_misc
