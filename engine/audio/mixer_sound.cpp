/*
 * Holds the resource type index the device registers in one process-wide atomic, and builds the
 * sound's 16-bit wave format from its codec.
 */
#include "engine/audio/mixer_sound.h"

#include <atomic>

namespace orm {
namespace {
std::atomic<i32> g_soundType{-1};
}

i32 MixerSound_c::GetType() { return g_soundType.load(std::memory_order_relaxed); }
void MixerSound_c::SetType(i32 type) { g_soundType.store(type, std::memory_order_relaxed); }

void MixerSound_c::BuildFormat() {
    m_format = WaveFormat_s{};
    m_format.formatTag = GetFormatTag() == 2 ? 2 : kWaveFormatPcm;
    m_format.channels = static_cast<u16>(GetChannels());
    m_format.samplesPerSec = GetSampleRate();
    // Two bytes a sample per channel: stereo at 44100 Hz gives blockAlign 4 and avgBytesPerSec
    // 176400.
    m_format.blockAlign = static_cast<u16>(m_format.channels * 2);
    m_format.avgBytesPerSec = m_format.blockAlign * m_format.samplesPerSec;
    m_format.bitsPerSample = 16;
    m_format.cbSize = 0;
}

}  // namespace orm
