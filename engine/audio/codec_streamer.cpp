/*
 * Streamers feed a playing voice through two buffers used in turn. QueueFills counts each request
 * as pending and posts it to the audio device. Fill reads the next chunk into the buffer at the
 * fill index, and HandOver passes the buffer at the hand-over index, with its byte count, to the
 * voice. Both indices step through 0 and 1 in the same order. The base reads raw bytes through the
 * codec's shared stream starting at the data offset, while the Ogg streamer opens its own file and
 * decoder and loops by seeking back to the start.
 */
#include "engine/audio/codec_streamer.h"

#include <cstring>

#include "engine/audio/audio_device.h"
#include "engine/audio/codec.h"
#include "engine/audio/ogg_callbacks.h"
#include "engine/audio/sound.h"
#include "engine/audio/voice.h"
#include "engine/core/allocator.h"
#include "engine/file/mount_manager.h"

namespace orm {

// ---------------------------------------------------------------------------
// CodecStreamer_c

CodecStreamer_c::CodecStreamer_c(Voice_c* voice, Sound_c* sound)
    : m_voice(voice), m_sound(sound), m_codec(sound ? sound->GetCodec() : nullptr) {
    // Without a codec no buffers are allocated, and Read returns 0.
    if (!m_codec) return;
    m_codec->AddUser();
    m_readOffset = m_codec->GetDataOffset();
    m_bufferSize = m_codec->GetStreamBufferSize();
    for (u8*& buffer : m_buffers)
        buffer = static_cast<u8*>(EngineAllocAligned(m_bufferSize, m_codec->GetStreamBufferAlignment()));
}

CodecStreamer_c::~CodecStreamer_c() {
    for (u8* buffer : m_buffers) EngineFree(buffer);
    // Removing the last user closes the codec's file.
    if (m_codec) m_codec->RemoveUser();
}

u32 CodecStreamer_c::Read(u8* buffer, u32 count) {
    // The last streamer to leave may have closed the file, so it is reopened from its path.
    if (!m_codec || !m_codec->EnsureOpen()) return 0;
    const u32 read = m_codec->ReadAt(buffer, count, m_readOffset);
    m_readOffset += read;
    return read;
}

void CodecStreamer_c::QueueFills(i32 n) {
    AudioDevice_c* device = GetAudioDevice();
    if (!device) return;
    for (i32 i = 0; i < n; ++i) {
        m_pending.fetch_add(1, std::memory_order_acq_rel);
        device->PushStreamRequest(this);
    }
}

void CodecStreamer_c::Fill() {
    u8* buffer = m_buffers[m_fillIndex];
    // A buffer that failed to allocate records 0 bytes.
    m_byteCounts[m_fillIndex] = buffer ? static_cast<i32>(Read(buffer, m_bufferSize)) : 0;
    m_fillIndex = (m_fillIndex + 1) % 2;
}

void CodecStreamer_c::HandOver() {
    m_pending.fetch_sub(1, std::memory_order_acq_rel);
    if (m_countdown > 0) --m_countdown;
    const i32 index = m_handOverIndex;
    m_handOverIndex = (m_handOverIndex + 1) % 2;
    if (Voice_c* voice = GetVoice()) voice->OnStreamBufferFilled(index, m_byteCounts[index]);
}

// ---------------------------------------------------------------------------
// OGGStreamer_c

OGGStreamer_c::OGGStreamer_c(Voice_c* voice, Sound_c* sound) : CodecStreamer_c(voice, sound) {
    MountManager_c* mounts = GetMountManager();
    if (!m_codec || !mounts) return;
    // The Ogg streamer decodes from its own file, so its position is separate from the codec's
    // stream and from other voices.
    m_file = mounts->OpenRead(m_codec->GetPath().CStr(), kShareRead, 0);
    if (!m_file) return;
    auto* vf = new OggVorbis_File;
    if (ov_open_callbacks(m_file, vf, nullptr, 0, EngineOggCallbacks()) != 0) {
        delete vf;
        return;
    }
    m_decoder = vf;
}

OGGStreamer_c::~OGGStreamer_c() {
    if (auto* vf = static_cast<OggVorbis_File*>(m_decoder)) {
        ov_clear(vf);
        delete vf;
    }
    delete m_file;
}

u32 OGGStreamer_c::Read(u8* buffer, u32 count) {
    auto* vf = static_cast<OggVorbis_File*>(m_decoder);
    if (!vf || !m_codec) return 0;
    const i32 channels = static_cast<i32>(m_codec->GetChannels());
    // One decoded piece; a link whose layout differs from the sound's is an error.
    auto decode = [&](u32 at) -> long {
        int section = 0;
        const long r = ov_read(vf, reinterpret_cast<char*>(buffer + at), static_cast<int>(count - at), 0, 2, 1, &section);
        if (r > 0) {
            const vorbis_info* info = ov_info(vf, section);
            if (!info || info->channels != channels) return -1;
        }
        return r;
    };
    u32 total = 0;
    long r = 0;
    while (total < count) {
        r = decode(total);
        if (r == 0) {
            Voice_c* voice = GetVoice();
            // At the end of the stream, a looping voice seeks back to frame 0 and goes on filling
            // the same buffer.
            if (voice && voice->IsLooping() && ov_pcm_seek(vf, 0) == 0) r = decode(total);
        }
        if (r <= 0) break;
        total += static_cast<u32>(r);
    }
    // After a clean end the rest of the buffer is zeroed to silence; after a decode error it is
    // left unchanged.
    if (r == 0) std::memset(buffer + total, 0, count - total);
    return total;
}

}  // namespace orm
