// libvorbisfile's stream callbacks over the engine's streams (the datasource is
// an orm::Stream_c*; closing is left to the owner of the stream).
#pragma once
#include <vorbis/vorbisfile.h>

namespace orm {

const ov_callbacks& EngineOggCallbacks();

}  // namespace orm
