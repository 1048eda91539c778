// Codecs read one sound file: the WAV reader (16-bit PCM RIFF) and the Ogg
// Vorbis reader (libvorbisfile). A codec lives inside its sound; it decodes the
// whole file into memory, or only reads the header of a file that will be
// streamed, and makes the streamers that read it while a voice plays it.
// Samples are signed 16-bit little-endian, channels interleaved.
#pragma once
#include <atomic>
#include <mutex>

#include "engine/common/native_memory.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

class CodecStreamer_c;
class Sound_c;
class Stream_c;
class Voice_c;

class Codec_c {
public:
    static constexpr u32 kStreamBufferSize = 32768;
    static constexpr u32 kStreamBufferAlignment = 16;
    // The most a sound decoded into memory may take.
    static constexpr u64 kMaxDecodedSize = 256ull << 20;

    Codec_c() = default;
    Codec_c(const Codec_c&) = delete;
    Codec_c& operator=(const Codec_c&) = delete;
    // Deletes the file stream and frees the samples.
    virtual ~Codec_c();
    // Stores the path and opens the file through the mount manager.
    virtual bool Open(const char* path);
    virtual void Close();
    // Reads the file from its start: the format and, unless streamed, the samples.
    virtual bool Load(bool streamed) = 0;
    // A streamer over this codec for the voice (the caller owns it).
    virtual CodecStreamer_c* CreateStreamer(Voice_c* voice, Sound_c* sound);
    // Opens the stored path again when the file is closed.
    bool EnsureOpen();
    // Reads at a file position through the codec's own stream (any thread).
    u32 ReadAt(void* buffer, u32 count, i64 offset);

    // Streamers reading through the codec; the last one closes the file.
    void AddUser() { m_users.fetch_add(1, std::memory_order_relaxed); }
    void RemoveUser();
    i32 GetUserCount() const { return m_users.load(std::memory_order_relaxed); }

    const String_c& GetPath() const { return m_path; }
    u32 GetSampleRate() const { return m_sampleRate; }
    u32 GetChannels() const { return m_channels; }
    u32 GetDataSize() const { return m_dataSize; }
    u32 GetFrameCount() const { return m_frameCount; }
    u32 GetLoopBegin() const { return m_loopBegin; }
    u32 GetLoopLength() const { return m_loopLength; }
    u32 GetLoopCount() const { return m_loopCount; }
    u32 GetFormatTag() const { return m_formatTag; }
    u32 GetDataOffset() const { return m_dataOffset; }
    u32 GetStreamBufferSize() const { return m_streamBufferSize; }
    u32 GetStreamBufferAlignment() const { return m_streamBufferAlignment; }
    bool IsStreamed() const { return m_streamed; }
    bool IsLooping() const { return m_loop.load(std::memory_order_relaxed); }
    void SetLoop(bool loop) { m_loop.store(loop, std::memory_order_relaxed); }
    const u8* GetData() const { return m_data; }
    bool IsOpen();

protected:
    void FreeData();

    String_c m_path;
    std::atomic<i32> m_users{0};
    u32 m_sampleRate = 0;
    u32 m_channels = 0;
    u32 m_dataSize = 0;
    u32 m_frameCount = 0;
    u32 m_loopBegin = 0;
    u32 m_loopLength = 0;
    u32 m_loopCount = 0;
    u32 m_formatTag = 0;
    std::mutex m_streamLock;  // the file stream: opened, read and closed from several threads
    Stream_c* m_stream = nullptr;
    u32 m_dataOffset = 0;
    u32 m_streamBufferSize = kStreamBufferSize;
    u32 m_streamBufferAlignment = kStreamBufferAlignment;
    bool m_streamed = false;
    std::atomic<bool> m_loop{false};
    u8* m_data = nullptr;
    common::NativeCharge m_charge;  // the decoded samples at m_data
};

// RIFF WAVE files of 16-bit PCM, 1 or 2 channels, 1,000-200,000 Hz. They are
// always decoded into memory (a streamed load fails).
class WAVLoader_c : public Codec_c {
public:
    bool Load(bool streamed) override;
    // Reads chunk headers from the stream's position until the id: true with
    // the chunk's size and the bytes consumed (headers and skipped chunks,
    // each padded to an even length, the found header included).
    static bool FindChunk(Stream_c* stream, const char id[4], u32* size, u32* consumed);
};

// Ogg Vorbis of 1 or 2 channels, decoded with libvorbisfile.
class OGGLoader_c : public Codec_c {
public:
    bool Load(bool streamed) override;
    CodecStreamer_c* CreateStreamer(Voice_c* voice, Sound_c* sound) override;
};

}  // namespace orm
