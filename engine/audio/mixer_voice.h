// The voice of the mixer back end: borrows a source voice from the device's
// pool while it plays, submits the sound (or the stream's buffers) to it and
// sets its channel volumes, frequency ratio, filter and output matrix.
#pragma once
#include "engine/audio/source_voice_pool.h"
#include "engine/audio/voice.h"

namespace orm {

class MixerVoice_c : public Voice_c {
public:
    explicit MixerVoice_c(SourceVoicePool_c* pool) : m_pool(pool) {}
    ~MixerVoice_c() override;

    void Pause() override;
    void Resume() override;
    void ApplyFilter(i32 index, bool enable) override;
    void SetVolume(f32 volume) override;
    void SetSpeed(f32 speed) override;
    void Start() override;
    void Stop() override;
    void AcquireSource() override;
    bool HasSource() const override { return m_slot != nullptr; }
    MixVoice_c* GetPlatformVoice() const override { return m_slot ? m_slot->voice : nullptr; }
    // Playing from memory: until the buffer's end; streamed: until the mixer has
    // played every buffer submitted up to the stream's end.
    bool IsSourcePlaying() const override;
    void ReleaseSource() override;
    void SyncStreamBuffers() override;
    bool SubmitStreamBuffer(i32 index, i32 byteCount) override;
    void UpdateOutputMatrix() override;

    SourceVoiceSlot_s* GetSlot() const { return m_slot; }

private:
    SourceVoicePool_c* m_pool;
    SourceVoiceSlot_s* m_slot = nullptr;
    u32 m_seenBuffers = 0;       // finished stream buffers already refilled
    u32 m_submittedBuffers = 0;  // stream buffers submitted since the source was borrowed
};

}  // namespace orm
