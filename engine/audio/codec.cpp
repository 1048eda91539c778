/*
 * Implements the codec base and its two loaders. The base keeps a file stream behind a lock,
 * reopens it from the stored path, and closes it when the last streamer user leaves. Load runs
 * after Open: each loader rewinds the stream and checks the format against the mixer's channel and
 * rate limits. It then either decodes every sample into an aligned buffer charged to native
 * memory, or for a streamed Ogg records only the layout. The Ogg reader reaches Stream_c through
 * the callback table that the streamers also use.
 */
#include "engine/audio/codec.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/codec_streamer.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/ogg_callbacks.h"
#include "engine/core/allocator.h"
#include "engine/file/file_system.h"
#include "engine/file/mount_manager.h"

namespace orm {

// ---------------------------------------------------------------------------
// Codec_c

Codec_c::~Codec_c() {
    delete m_stream;
    FreeData();
}

void Codec_c::FreeData() {
    EngineFree(m_data);
    m_data = nullptr;
    m_charge.Set(0);
}

bool Codec_c::Open(const char* path) {
    // The path is kept even when opening fails, so EnsureOpen can try it again later.
    m_path = path ? path : "";
    MountManager_c* mounts = GetMountManager();
    if (!mounts || !path) return false;
    // The file is opened outside the lock; only the swap of the stream pointer is guarded, and any
    // earlier stream is deleted.
    Stream_c* stream = mounts->OpenRead(path, kShareRead, 0);
    std::lock_guard<std::mutex> lock(m_streamLock);
    delete m_stream;
    m_stream = stream;
    return m_stream != nullptr;
}

void Codec_c::Close() {
    std::lock_guard<std::mutex> lock(m_streamLock);
    delete m_stream;
    m_stream = nullptr;
}

bool Codec_c::IsOpen() {
    std::lock_guard<std::mutex> lock(m_streamLock);
    return m_stream != nullptr;
}

bool Codec_c::EnsureOpen() {
    if (IsOpen()) return true;
    return Open(m_path.CStr());
}

u32 Codec_c::ReadAt(void* buffer, u32 count, i64 offset) {
    std::lock_guard<std::mutex> lock(m_streamLock);
    return m_stream ? m_stream->ReadAt(buffer, count, offset) : 0;
}

void Codec_c::RemoveUser() {
    // fetch_sub returns the count before the decrement, so the removal that takes it from 1 to 0
    // closes the file.
    if (m_users.fetch_sub(1, std::memory_order_acq_rel) == 1) Close();
}

CodecStreamer_c* Codec_c::CreateStreamer(Voice_c* voice, Sound_c* sound) { return new CodecStreamer_c(voice, sound); }

// ---------------------------------------------------------------------------
// WAV

namespace {

u16 Le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
u32 Le32(const u8* p) { return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[3]) << 24); }

constexpr u32 kMaxFormatChunk = 4096;

bool PlayableFormat(u32 channels, u32 sampleRate) {
    return channels >= 1 && channels <= kMixMaxChannels && sampleRate >= kMixMinSampleRate &&
           sampleRate <= kMixMaxSampleRate;
}

}  // namespace

bool WAVLoader_c::FindChunk(Stream_c* stream, const char id[4], u32* size, u32* consumed) {
    u64 total = 0;
    const i64 fileSize = stream->Size();
    for (;;) {
        u8 header[8];
        if (stream->Read(header, 8) != 8) return false;
        total += 8;
        const u32 chunkSize = Le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *size = chunkSize;
            *consumed = static_cast<u32>(std::min<u64>(total, 0xFFFFFFFFu));
            return true;
        }
        // Chunk bodies are padded to an even length.
        const u64 skip = static_cast<u64>(chunkSize) + (chunkSize & 1);
        const i64 position = stream->Tell();
        // A skip that would run past the end of the file ends the search as a failure instead of
        // seeking beyond it.
        if (position < 0 || static_cast<u64>(position) + skip > static_cast<u64>(fileSize)) return false;
        stream->Seek(static_cast<i64>(skip), Stream_c::kSeekCurrent);
        // The seek's own result is not checked, so the position is compared to confirm it moved by
        // exactly the skip.
        if (stream->Tell() != position + static_cast<i64>(skip)) return false;
        total += skip;
        if (total > 0xFFFFFFFFu) return false;
    }
}

bool WAVLoader_c::Load(bool streamed) {
    Stream_c* stream = m_stream;
    if (!stream) return false;
    stream->Seek(0, Stream_c::kSeekStart);
    const i64 fileSize = stream->Size();
    u8 riff[12];
    if (stream->Read(riff, 12) != 12) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    // offset follows the file position: 12 for the RIFF header, then each chunk's consumed bytes
    // and body.
    u64 offset = 12;

    u32 size = 0, consumed = 0;
    if (!FindChunk(stream, "fmt ", &size, &consumed)) return false;
    offset += consumed;
    // A format chunk has at least the 16 bytes of the PCM fields.
    if (size < 16 || size > kMaxFormatChunk || offset + size > static_cast<u64>(fileSize)) return false;
    u8 format[kMaxFormatChunk];
    if (stream->Read(format, size) != size) return false;
    offset += size;
    if (size & 1) {  // the pad byte after an odd-sized chunk
        u8 pad;
        if (stream->Read(&pad, 1) != 1) return false;
        offset += 1;
    }
    const u32 formatCode = Le16(format);
    const u32 channels = Le16(format + 2);
    const u32 sampleRate = Le32(format + 4);
    const u32 blockAlign = Le16(format + 12);
    const u32 bits = Le16(format + 14);
    // Only format code 1 at 16 bits is accepted, with two bytes per channel per frame; for
    // example, stereo needs a blockAlign of 4.
    if (formatCode != 1 || bits != 16 || !PlayableFormat(channels, sampleRate) || blockAlign != channels * 2)
        return false;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_formatTag = 1;

    if (!FindChunk(stream, "data", &size, &consumed)) return false;
    offset += consumed;
    if (offset > 0xFFFFFFFFu) return false;
    // The file position of the first sample byte; streamers start reading here.
    m_dataOffset = static_cast<u32>(offset);
    m_streamed = streamed;
    // The samples the chunk declares must be in the file.
    if (offset + size > static_cast<u64>(fileSize)) return false;
    // The format fields are already set when this returns, so a streamed WAV load fails with the
    // layout recorded.
    if (streamed) return false;  // WAV sounds are never streamed
    const u32 frames = size / blockAlign;
    // A trailing partial frame is dropped: a stereo chunk of 10 bytes gives 2 frames and 8 bytes.
    const u32 bytes = frames * blockAlign;  // whole frames only
    if (bytes > Codec_c::kMaxDecodedSize) return false;
    FreeData();
    if (bytes > 0) {
        m_data = static_cast<u8*>(EngineAllocAligned(bytes, 16));
        m_charge.Set(m_data ? bytes : 0);
        if (!m_data || stream->Read(m_data, bytes) != bytes) {
            FreeData();
            return false;
        }
    }
    // The file is closed once the samples are in memory, and also when the chunk held no whole
    // frame.
    Close();
    m_dataSize = bytes;
    m_frameCount = frames;
    return true;
}

// ---------------------------------------------------------------------------
// Ogg Vorbis

namespace {

size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
    const u64 bytes = static_cast<u64>(size) * count;
    if (bytes == 0) return 0;
    // The request is capped below 2^31 bytes to fit the read count.
    return static_cast<Stream_c*>(source)->Read(ptr, static_cast<u32>(std::min<u64>(bytes, 0x7FFFFFFF)));
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
    auto* stream = static_cast<Stream_c*>(source);
    // A stream that cannot seek reports -1, as does a failed seek; 0 means success.
    if (!stream->IsSeekable()) return -1;
    return stream->Seek(offset, whence) < 0 ? -1 : 0;
}

// Closing does nothing, because the stream belongs to the codec or streamer, which deletes it
// itself.
int OggClose(void*) { return 0; }

long OggTell(void* source) { return static_cast<long>(static_cast<Stream_c*>(source)->Tell()); }

}  // namespace

const ov_callbacks& EngineOggCallbacks() {
    static const ov_callbacks callbacks = {&OggRead, &OggSeek, &OggClose, &OggTell};
    return callbacks;
}

bool OGGLoader_c::Load(bool streamed) {
    Stream_c* stream = m_stream;
    if (!stream) return false;
    stream->Seek(0, Stream_c::kSeekStart);
    OggVorbis_File vf;
    if (ov_open_callbacks(stream, &vf, nullptr, 0, EngineOggCallbacks()) != 0) return false;
    bool ok = false;
    const vorbis_info* info = ov_info(&vf, -1);
    // ov_pcm_total gives frames per channel, or a negative error code.
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (info && info->channels > 0 && PlayableFormat(static_cast<u32>(info->channels), static_cast<u32>(info->rate))) {
        m_channels = static_cast<u32>(info->channels);
        m_sampleRate = static_cast<u32>(info->rate);
        m_formatTag = 1;
        m_streamed = streamed;
        // At 16 bits, 100 stereo frames give 100 * 2 * 2 = 400 bytes; a total of zero or less
        // gives 0.
        const u64 size = total > 0 ? static_cast<u64>(total) * m_channels * 2 : 0;
        m_dataSize = static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu));
        if (streamed) {
            m_frameCount = total > 0 ? static_cast<u32>(std::min<u64>(static_cast<u64>(total), 0xFFFFFFFFu)) : 0;
            ok = true;
        } else if (total >= 0 && size <= Codec_c::kMaxDecodedSize) {
            FreeData();
            m_data = size ? static_cast<u8*>(EngineAllocAligned(static_cast<u32>(size), 16)) : nullptr;
            m_charge.Set(m_data ? size : 0);
            u64 decoded = 0;
            ok = size == 0 || m_data != nullptr;
            while (ok && decoded < size) {
                int section = 0;
                const long r = ov_read(&vf, reinterpret_cast<char*>(m_data + decoded),
                                       static_cast<int>(std::min<u64>(size - decoded, 1 << 20)), 0, 2, 1, &section);
                if (r <= 0) break;
                // A chained stream that changes its layout is not ours to play.
                const vorbis_info* link = ov_info(&vf, section);
                if (!link || static_cast<u32>(link->channels) != m_channels) break;
                decoded += static_cast<u64>(r);
            }
            // The length comes from what was actually decoded, in whole frames, so an early stop
            // shortens the sound instead of failing it. For example, 1001 stereo bytes give 250
            // frames and 1000 bytes.
            m_frameCount = static_cast<u32>(decoded / 2 / m_channels);
            m_dataSize = m_frameCount * m_channels * 2;
        }
    }
    ov_clear(&vf);
    if (!ok) FreeData();
    return ok;
}

CodecStreamer_c* OGGLoader_c::CreateStreamer(Voice_c* voice, Sound_c* sound) { return new OGGStreamer_c(voice, sound); }

}  // namespace orm
