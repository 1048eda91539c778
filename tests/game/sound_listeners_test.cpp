// The listener zones reach the audio device once a frame: the zone count
// (at most four), one listener per zone at the microphone's x and y and z 500,
// and the game's distance model.
#include <gtest/gtest.h>

#include "engine/audio/mixer_audio_device.h"
#include "lib/varrow_misc/gm_Simple_Audio.h"

namespace {

namespace zones = varrow_audio::SoundListeners;

TEST(SoundListeners, ZonesBecomeTheDeviceListenersEachFrame) {
    orm::MixerDeviceOptions_s options;
    options.openOutput = false;
    options.startThreads = false;
    orm::AudioDevice_c* device = orm::MixerAudioDevice_c::Create({}, options);
    ASSERT_NE(device, nullptr);
    zones::Reset();
    zones::SetCount(9);
    zones::SetMicPosition(0, 10.0f, 20.0f, 30.0f);
    zones::SetMicPosition(3, -5.0f, 6.0f, 7.0f);
    zones::SetMicPosition(4, 1.0f, 1.0f, 1.0f);  // past the table: nothing
    varrow_audio::FeedListeners();
    device->Update(0.0f);
    device->Tick();

    EXPECT_EQ(zones::GetCount(), 4);
    EXPECT_EQ(device->GetListenerCount(), 4);
    const math::v4 first = *device->GetListenerPosition(0), last = *device->GetListenerPosition(3);
    EXPECT_EQ(first.x, 10.0f);
    EXPECT_EQ(first.y, 20.0f);
    EXPECT_EQ(first.z, 500.0f);
    EXPECT_EQ(last.x, -5.0f);
    EXPECT_EQ(last.y, 6.0f);
    EXPECT_EQ(last.z, 500.0f);
    EXPECT_EQ(device->GetListenerFront(3)->z, 1.0f);
    EXPECT_EQ(device->GetListenerTop(3)->y, 1.0f);
    EXPECT_EQ(zones::MicPosition(0).z, 30.0f);
    EXPECT_EQ(device->GetMaxDistance(), 1200.0f);
    EXPECT_EQ(device->GetRolloff(), 1.0f);
    EXPECT_EQ(device->GetMinDistance(), 400.0f);

    zones::Clear();
    varrow_audio::FeedListeners();
    EXPECT_EQ(device->GetListenerCount(), 0);
    zones::Reset();
    device->Shutdown();
    delete device;
}

}  // namespace
