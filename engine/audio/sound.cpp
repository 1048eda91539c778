/*
 * Loads a sound through a codec chosen by file extension, and owns that codec until Unload or the
 * next successful load.
 */
#include "engine/audio/sound.h"

#include "engine/core/path.h"
#include "engine/file/mount_manager.h"

namespace orm {

Sound_c::~Sound_c() { Unload(); }

void Sound_c::Unload() {
    delete m_codec;
    m_codec = nullptr;
}

Codec_c* Sound_c::CreateCodec(const char* extension) {
    // The comparison is exact and case-sensitive; LoadFile lower-cases the extension first.
    const String_c ext(extension ? extension : "");
    if (ext == "wav") return new WAVLoader_c();
    if (ext == "ogg") return new OGGLoader_c();
    return nullptr;
}

bool Sound_c::LoadFile(const char* path, bool streamed) {
    MountManager_c* mounts = GetMountManager();
    if (!mounts || !path || !mounts->Exists(path)) return false;
    String_c extension = GetPathExtension(path);
    extension.ToLower();
    Codec_c* codec = CreateCodec(extension.CStr());
    if (!codec) return false;
    if (!codec->Open(path) || !codec->Load(streamed)) {
        delete codec;
        return false;
    }
    if (streamed) codec->Close();  // each streamer opens the file again
    // The old codec is replaced only after the new one has opened and loaded, so a failed load
    // leaves the previous data in place.
    delete m_codec;
    m_codec = codec;
    return true;
}

}  // namespace orm
