// Streamers feed a voice that plays a streamed sound: two buffers of 32768
// bytes, filled one request at a time by the streaming thread and handed to
// the voice by the update thread. The base streamer reads raw PCM from the file
// at the codec's data offset; the Ogg streamer decodes with a decoder of its
// own and rewinds a looping stream inside a fill.
#pragma once
#include <atomic>

#include "engine/core/resource.h"
#include "engine/core/types.h"

namespace orm {

class Codec_c;
class Sound_c;
class Stream_c;
class Voice_c;

class CodecStreamer_c {
public:
    // The streamer counts itself as a user of the sound's codec and holds the
    // sound, so it may outlive its voice's hold on the sound.
    CodecStreamer_c(Voice_c* voice, Sound_c* sound);
    CodecStreamer_c(const CodecStreamer_c&) = delete;
    CodecStreamer_c& operator=(const CodecStreamer_c&) = delete;
    virtual ~CodecStreamer_c();
    // Reads up to count bytes of samples; returns the bytes read.
    virtual u32 Read(u8* buffer, u32 count);
    // False when the streamer could not set itself up (it then reads nothing).
    virtual bool IsValid() const { return m_buffers[0] && m_buffers[1]; }

    // Asks the streaming thread for n fills (update thread).
    void QueueFills(i32 n);
    // Streaming thread: fills the buffer at the fill index.
    void Fill();
    // Update thread: hands the next filled buffer to the voice.
    void HandOver();

    i32 GetPendingRequests() const { return m_pending.load(std::memory_order_acquire); }
    i32 GetInitialCountdown() const { return m_countdown; }
    const u8* GetBuffer(i32 index) const { return m_buffers[index & 1]; }
    i32 GetByteCount(i32 index) const { return m_byteCounts[index & 1]; }
    Voice_c* GetVoice() const { return m_voice.load(std::memory_order_acquire); }
    // The voice let go of the streamer: hand-overs are dropped from now on.
    void DetachVoice() { m_voice.store(nullptr, std::memory_order_release); }
    Codec_c* GetCodec() const { return m_codec; }
    u32 GetBufferSize() const { return m_bufferSize; }

protected:
    std::atomic<Voice_c*> m_voice;  // read by the streaming thread
    ResourceRef<Sound_c> m_sound;
    Codec_c* m_codec;
    std::atomic<i32> m_pending{0};
    i32 m_countdown = 2;
    i32 m_handOverIndex = 0;
    i32 m_fillIndex = 0;
    i64 m_readOffset = 0;
    i32 m_byteCounts[2] = {0, 0};
    u8* m_buffers[2] = {nullptr, nullptr};
    u32 m_bufferSize = 0;
};

class OGGStreamer_c : public CodecStreamer_c {
public:
    OGGStreamer_c(Voice_c* voice, Sound_c* sound);
    ~OGGStreamer_c() override;
    // Decodes; at the end of a looping voice's stream it rewinds and goes on in
    // the same buffer. The rest of a buffer cut short by the end of the stream
    // is zeros (not counted); a decoder error returns what was decoded.
    u32 Read(u8* buffer, u32 count) override;
    bool IsValid() const override { return CodecStreamer_c::IsValid() && m_decoder; }

private:
    Stream_c* m_file = nullptr;
    void* m_decoder = nullptr;  // OggVorbis_File
};

}  // namespace orm
