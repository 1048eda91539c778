// A sound: a named resource of the resource system holding the samples of one
// file, decoded into memory or prepared for streaming. The sound hands the file
// to a codec chosen by its extension (".wav" or ".ogg", any case).
#pragma once
#include "engine/audio/codec.h"
#include "engine/core/resource.h"
#include "engine/core/types.h"

namespace orm {

class Sound_c : public Resource_c {
public:
    Sound_c() = default;
    ~Sound_c() override;

    // Header only: for streamed sounds.
    bool Load(const char* path) override { return LoadFile(path, true); }
    // Deletes the codec (which closes its file and frees its samples).
    void Unload() override;
    // Picks the codec by extension, opens and loads the file; a streamed sound's
    // file is closed again (its streamers open it themselves).
    virtual bool LoadFile(const char* path, bool streamed);
    // A codec for the lower-case extension ("wav", "ogg"), or null.
    virtual Codec_c* CreateCodec(const char* extension);

    // The codec's values (0 or false before a load).
    u32 GetSampleRate() const { return m_codec ? m_codec->GetSampleRate() : 0; }
    u32 GetDataSize() const { return m_codec ? m_codec->GetDataSize() : 0; }
    u32 GetFrameCount() const { return m_codec ? m_codec->GetFrameCount() : 0; }
    u32 GetChannels() const { return m_codec ? m_codec->GetChannels() : 0; }
    const u8* GetData() const { return m_codec ? m_codec->GetData() : nullptr; }
    u32 GetLoopBegin() const { return m_codec ? m_codec->GetLoopBegin() : 0; }
    u32 GetLoopLength() const { return m_codec ? m_codec->GetLoopLength() : 0; }
    u32 GetLoopCount() const { return m_codec ? m_codec->GetLoopCount() : 0; }
    u32 GetFormatTag() const { return m_codec ? m_codec->GetFormatTag() : 0; }
    u32 GetStreamBufferSize() const { return m_codec ? m_codec->GetStreamBufferSize() : 0; }
    bool IsStreamed() const { return m_codec && m_codec->IsStreamed(); }
    bool IsLooping() const { return m_codec && m_codec->IsLooping(); }
    void SetLoop(bool loop) {
        if (m_codec) m_codec->SetLoop(loop);
    }
    Codec_c* GetCodec() const { return m_codec; }
    // Multiplied into the voices' gains; nothing changes it.
    f32 GetVolume() const { return m_volume; }

protected:
    Codec_c* m_codec = nullptr;
    f32 m_volume = 1.0f;
};

}  // namespace orm
