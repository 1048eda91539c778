/*
 * Tests the mixer-backed audio device by driving its two command buffers by hand. Commands go into
 * the write buffer through Queue helpers or raw words, Update swaps that buffer to the update
 * side, and Tick runs it. Each device voice is replaced by a RecordingVoice that appends one
 * formatted line per operation to a shared Log. The tests then compare that log, reference counts,
 * group volumes and mixer voice parameters against expected values. SetUp runs one Step before
 * swapping in the recording voices, so the start-up commands run against the original voices and
 * never reach the log.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer_audio_device.h"
#include "engine/audio/mixer_buses.h"
#include "engine/audio/mixer_sound.h"

namespace orm {
namespace {

using Log = std::vector<std::string>;

// The printf format attribute lets the compiler check each call's arguments against its format
// string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte stack buffer. vsnprintf truncates longer output and still terminates it,
// so a line is cut at 255 characters.
std::string Fmt(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// A voice that writes down what the commands ask of it.
class RecordingVoice : public Voice_c {
public:
    // The log is borrowed, not owned. The fixture's Log member outlives the device and its voices.
    explicit RecordingVoice(Log* log) : m_log(log) {}
    void Rec(const std::string& s) { m_log->push_back(s); }

    // A null bus is logged as id -1. A real bus logs its id, so the bus created with id 27 shows
    // up as "SetOutputBus 27 3".
    void SetOutputBus(ResourceRef<Bus_c> bus, u32 flags) override { Rec(Fmt("SetOutputBus %d %u", bus ? bus->GetId() : -1, flags)); }
    void SetOutputBusById(i32 id, u32 flags) override { Rec(Fmt("SetOutputBusById %d %u", id, flags)); }
    void Play(const PlayParams_s& p) override {
        // Logs the group's reference count instead of its name, or -1 with no group. Volume and
        // pan use two decimals, for example "Play 0.50 0.00 -1".
        Rec(Fmt("Play %.2f %.2f %d", p.volume, p.pan, p.group ? p.group->GetRefCount() : -1));
    }
    void Pause() override { Rec("Pause"); }
    void Resume() override { Rec("Resume"); }
    void SetGroup(ResourceRef<AudioGroup_c> g) override { Rec("SetGroup " + std::string(g ? g->GetName().CStr() : "null")); }
    void SetFadeOutTime(f32 ms) override { Rec(Fmt("SetFadeOutTime %g", ms)); }
    // The bool is promoted to int for %d, so enabled flags appear as 0 or 1.
    void SetFilterRecord(i32 i, const VoiceFilter_s& f, bool e) override {
        Rec(Fmt("SetFilterRecord %d %d %g %g %g %d", i, f.type, f.frequency, f.q, f.oneOverQ, e));
    }
    void SetFilter(i32 i, i32 t, f32 f, f32 q, f32 oq, bool e) override {
        Rec(Fmt("SetFilter %d %d %g %g %g %d", i, t, f, q, oq, e));
    }
    void ApplyFilter(i32 i, bool e) override { Rec(Fmt("ApplyFilter %d %d", i, e)); }
    void SetLoop(bool l) override { Rec(Fmt("SetLoop %d", l)); }
    void SetPan(f32 p) override { Rec(Fmt("SetPan %g", p)); }
    void SetPosition(const math::v4& v) override { Rec(Fmt("SetPosition %g %g %g", v.x, v.y, v.z)); }
    void SetPositional(bool p) override { Rec(Fmt("SetPositional %d", p)); }
    void FadeVolume(f32 t, i32 ms) override { Rec(Fmt("FadeVolume %g %d", t, ms)); }
    void SetVelocity(const math::v4& v) override { Rec(Fmt("SetVelocity %g %g %g", v.x, v.y, v.z)); }
    void SetVolume(f32 v) override { Rec(Fmt("SetVolume %g", v)); }
    void SetSpeed(f32 s) override { Rec(Fmt("SetSpeed %g", s)); }
    void Start() override { Rec("Start"); }
    void Kill() override { Rec("Kill"); }
    void Stop() override { Rec("Stop"); }
    // The source and stream hooks log nothing and report no source, so the log holds only
    // operations reached through commands.
    void AcquireSource() override {}
    bool HasSource() const override { return false; }
    bool IsSourcePlaying() const override { return false; }
    void ReleaseSource() override {}
    void SyncStreamBuffers() override {}
    bool SubmitStreamBuffer(i32, i32) override { return false; }
    void UpdateOutputMatrix() override {}

private:
    Log* m_log;
};

// The mixer device without output or threads: the test swaps, ticks and renders.
class TestDevice : public MixerAudioDevice_c {
public:
    TestDevice() : MixerAudioDevice_c(MixerDeviceOptions_s{false, false}) {}
    // Deletes each original voice and reuses its slot, so GetVoice(i) returns the recording voice
    // at the same index. SetUp calls this only after stepping, so no queued command still points
    // at a deleted voice.
    void UseRecordingVoices(Log* log) {
        for (Voice_c*& v : m_voices) {
            delete v;
            v = new RecordingVoice(log);
        }
    }
    // One frame's swap and one update-thread tick.
    void Step() {
        // Update comes before Tick so commands written since the last Step are swapped in and run
        // in the same Step. In the other order they would run one Step later.
        Update(0.016f);
        Tick();
    }
};

class AudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = new TestDevice();
        ASSERT_TRUE(device->Init(AudioSettings_s{}));
        device->Step();  // the start-up commands
        device->UseRecordingVoices(&log);
    }
    void TearDown() override {
        device->Shutdown();
        delete device;
        // Resets the device's test clock so a clock set in one test does not carry into the next.
        AudioDevice_c::SetClockForTesting(nullptr);
    }
    // Raw words written here land in the buffer that the next Update swaps in, exactly like the
    // Queue helpers.
    AudioCommandBuffer& W() { return *device->GetWriteBuffer(); }
    Voice_c* V(int i = 0) { return device->GetVoice(i); }

    TestDevice* device = nullptr;
    Log log;
};

// Each case writes one command for voice 5 and steps once, then expects exactly one matching log
// line. The last case writes a do-nothing command followed by a payload word and expects no
// operation at all.
TEST_F(AudioDeviceTest, EveryVoiceCommandReachesItsVoiceOperation) {
    ResourceRef<AudioGroup_c> group = device->CreateGroup("Music", 0.5f);
    FilterBusParams_s fp;
    ResourceRef<FilterBus_c> bus = device->CreateFilterBus(27, fp);
    struct Case {
        std::function<void(Voice_c*)> write;
        std::string expected;
    };
    // The raw cases show the payload layout: command word, voice pointer, then the arguments in
    // order. The SetLoop case writes 7 and expects "SetLoop 1", so any nonzero word reads as true.
    const Case cases[] = {
        {[&](Voice_c* v) { W().WriteWord(kAudioCmdStart); W().WritePointer(v); }, "Start"},
        {[&](Voice_c* v) { v->QueueStop(); }, "Stop"},
        {[&](Voice_c* v) { v->QueuePause(); }, "Pause"},
        {[&](Voice_c* v) { v->QueueResume(); }, "Resume"},
        {[&](Voice_c* v) { W().WriteWord(kAudioCmdSetFadeOutTime); W().WritePointer(v); W().WriteFloat(250.0f); }, "SetFadeOutTime 250"},
        {[&](Voice_c* v) { v->QueueSetVolume(0.5f); }, "SetVolume 0.5"},
        {[&](Voice_c* v) { W().WriteWord(kAudioCmdSetLoop); W().WritePointer(v); W().WriteWord(7); }, "SetLoop 1"},
        {[&](Voice_c* v) { v->QueueSetPan(-0.25f); }, "SetPan -0.25"},
        {[&](Voice_c* v) { v->QueueSetGroup(group.Get()); }, "SetGroup Music"},
        {[&](Voice_c* v) { v->QueueFadeVolume(0.2f, 500); }, "FadeVolume 0.2 500"},
        {[&](Voice_c* v) { v->QueueSetPosition({1, 2, 3, 0}); }, "SetPosition 1 2 3"},
        {[&](Voice_c* v) { W().WriteWord(kAudioCmdSetVelocity); W().WritePointer(v); W().Emplace<math::v4>(math::v4{4, 5, 6, 0}); }, "SetVelocity 4 5 6"},
        {[&](Voice_c* v) { v->QueueSetPositional(true); }, "SetPositional 1"},
        {[&](Voice_c* v) {
             W().WriteWord(kAudioCmdSetFilter); W().WritePointer(v);
             // Arguments go in the order index, type, frequency, q, oneOverQ, enabled, which
             // matches the order in the logged line.
             W().WriteInt(0); W().WriteInt(2); W().WriteFloat(1000); W().WriteFloat(0.5f); W().WriteFloat(2); W().WriteFlag(true);
         }, "SetFilter 0 2 1000 0.5 2 1"},
        {[&](Voice_c* v) {
             VoiceFilter_s f; f.type = 3; f.frequency = 800; f.q = 2; f.oneOverQ = 0.5f;
             // The whole VoiceFilter_s record is emplaced between the filter index and the enabled
             // flag.
             W().WriteWord(kAudioCmdSetFilterRecord); W().WritePointer(v); W().WriteInt(0); W().Emplace<VoiceFilter_s>(f); W().WriteFlag(false);
         }, "SetFilterRecord 0 3 800 2 0.5 0"},
        {[&](Voice_c* v) { W().WriteWord(kAudioCmdApplyFilter); W().WritePointer(v); W().WriteInt(0); W().WriteFlag(true); }, "ApplyFilter 0 1"},
        {[&](Voice_c* v) { W().WriteWord(kAudioCmdKill); W().WritePointer(v); }, "Kill"},
        {[&](Voice_c* v) { v->QueueSetSpeed(1.5f); }, "SetSpeed 1.5"},
        {[&](Voice_c* v) { v->QueueSetOutputBus(bus.Get(), 3); }, "SetOutputBus 27 3"},
        {[&](Voice_c* v) { W().WriteWord(kAudioCmdSetOutputBusById); W().WritePointer(v); W().WriteInt(27); W().WriteWord(3); }, "SetOutputBusById 27 3"},
        {[&](Voice_c*) { W().WriteWord(kAudioCmdNothing); W().WriteWord(99); }, ""},
    };
    // The log is cleared before every case so each command is judged on its own.
    for (const Case& c : cases) {
        log.clear();
        c.write(V(5));
        device->Step();
        EXPECT_EQ(log.size(), c.expected.empty() ? 0u : 1u) << c.expected;
        if (!log.empty()) {
            EXPECT_EQ(log[0], c.expected);
        }
    }
    // Command 5 starts a streamed voice that waits for its buffers, and command
    // 7 sets the fade volumes too.
    log.clear();
    V(5)->SetState(kVoiceReady);
    V(5)->QueueResume();
    device->Step();
    EXPECT_EQ(log, Log{"Start"});
    V(5)->SetState(kVoiceFree);
    V(6)->QueueSetVolume(0.3f);
    device->Step();
    // Target and fade start are both 0.3 and the fade end time is 0, so the volume jumps straight
    // to 0.3 with no fade pending.
    EXPECT_EQ(V(6)->GetTargetVolume(), 0.3f);
    EXPECT_EQ(V(6)->GetFadeStartVolume(), 0.3f);
    EXPECT_EQ(V(6)->GetFadeEndTime(), 0u);
    // Every resource a command carried was given back.
    EXPECT_EQ(group->GetRefCount(), 2);
    EXPECT_EQ(bus->GetRefCount(), 2);
}

// A second Update before the update side has ticked does not swap. The 0.2 command therefore stays
// in the write buffer with 0.3, and both run on the next Step, after 0.1.
TEST_F(AudioDeviceTest, CommandsWrittenWhileTheUpdateThreadHoldsItsBufferRunOneSwapLaterInOrder) {
    V(0)->QueueSetPan(0.1f);
    device->Update(0.016f);  // swap: the update thread now owns the first buffer
    V(0)->QueueSetPan(0.2f);
    device->Update(0.016f);  // it has not ticked yet: no swap
    V(0)->QueueSetPan(0.3f);
    device->Tick();
    EXPECT_EQ(log, Log{"SetPan 0.1"});
    device->Tick();  // nothing new was swapped in
    EXPECT_EQ(log.size(), 1u);
    device->Step();
    EXPECT_EQ(log, (Log{"SetPan 0.1", "SetPan 0.2", "SetPan 0.3"}));
}

// An end marker stops the run. Commands after it are dropped unrun, but their references are still
// released: b holds 3 references before the Step (local, device, queued command) and 2 after.
TEST_F(AudioDeviceTest, TheEndMarkerStopsTheBufferAndWhatFollowsIsReleasedUnrun) {
    ResourceRef<AudioGroup_c> a = device->CreateGroup("a", 1.0f);
    ResourceRef<AudioGroup_c> b = device->CreateGroup("b", 1.0f);
    a->QueueSetVolume(0.25f);
    W().WriteWord(kAudioCmdEnd);
    b->QueueSetVolume(0.75f);
    V(0)->QueueSetPan(1.0f);
    EXPECT_EQ(b->GetRefCount(), 3);
    device->Step();
    EXPECT_EQ(a->GetVolume(), 0.25f);
    EXPECT_EQ(b->GetVolume(), 1.0f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 2);
    // Both buffers are empty after the Step, so the tail after the marker was discarded, not
    // carried over to the next frame.
    EXPECT_EQ(device->GetCommandBuffer(0)->GetCount() + device->GetCommandBuffer(1)->GetCount(), 0u);
}

// Leaves one buffer swapped in but never ticked and a second buffer partly written, including
// commands after an end marker. Shutdown must release every reference and emplaced object in both
// buffers without running any of them.
TEST_F(AudioDeviceTest, ShutdownWithUnrunCommandsGivesBackEveryReferenceAndObject) {
    ResourceRef<AudioGroup_c> group = device->CreateGroup("g", 1.0f);
    ResourceRef<FilterBus_c> filter = device->CreateFilterBus(27, FilterBusParams_s{});
    ReverbBusParams_s rp;
    rp.name = "a reverb name long enough to live on the heap";
    ResourceRef<ReverbBus_c> reverb = device->CreateReverbBus(30, rp);
    auto sound = ResourceRef<Sound_c>::Adopt(new MixerSound_c());
    const i32 g0 = group->GetRefCount(), f0 = filter->GetRefCount(), r0 = reverb->GetRefCount();
    const i32 s0 = sound->GetRefCount();

    // Commands in both buffers: one swapped in and never ticked, one being written.
    PlayParams_s params;
    params.sound = sound;
    params.group = group;
    // The bus reference is built from the filter bus's raw pointer and typed as Bus_c.
    params.bus = ResourceRef<Bus_c>(filter.Get());
    ASSERT_NE(device->PlaySound(params), nullptr);
    // Resetting params drops its own references to sound, group and filter, so the later counts
    // reflect only the device and the queued commands.
    params = PlayParams_s{};
    group->QueueSetVolume(0.5f);
    reverb->QueueReverb(rp);
    device->Update(0.016f);
    V(1)->QueueSetGroup(group.Get());
    filter->QueueFilter(0.5f, 1000.0f, 1.0f);
    filter->QueueConnect(0xFFFF, 1);
    W().WriteWord(kAudioCmdGroupSetName);
    W().WriteResource(group.Get());
    // A String_c object is emplaced in the buffer, so shutdown must destroy it as well as drop the
    // group reference written before it.
    W().Emplace<String_c>("a new group name long enough to live on the heap");
    W().WriteWord(kAudioCmdEnd);
    W().WriteWord(kAudioCmdReserved31);
    W().WriteResource(static_cast<Bus_c*>(reverb.Get()));
    W().WriteWord(0);
    EXPECT_GT(group->GetRefCount(), g0);
    EXPECT_GT(sound->GetRefCount(), s0);

    device->Shutdown();
    EXPECT_EQ(group->GetRefCount(), g0 - 1);  // the device's array let go too
    EXPECT_EQ(filter->GetRefCount(), f0 - 1);
    EXPECT_EQ(reverb->GetRefCount(), r0 - 1);
    // The sound returns to s0 because the reference taken by PlaySound was released along with the
    // unrun play command.
    EXPECT_EQ(sound->GetRefCount(), s0);
    EXPECT_TRUE(log.empty());
}

// Each PlaySound takes the next free voice in index order, marks it reserved and gives it a fresh
// id. The 65th call returns null, as does a call with no sound.
TEST_F(AudioDeviceTest, PlaySoundReservesVoicesUntilAllSixtyFourAreBusy) {
    auto sound = ResourceRef<Sound_c>::Adopt(new MixerSound_c());
    PlayParams_s params;
    EXPECT_EQ(device->PlaySound(params), nullptr);  // no sound
    params.sound = sound;
    params.volume = 0.5f;
    std::vector<u32> ids;
    for (int i = 0; i < 64; ++i) {
        Voice_c* v = device->PlaySound(params);
        ASSERT_EQ(v, device->GetVoice(i));
        EXPECT_EQ(v->GetState(), kVoiceReserved);
        ids.push_back(v->GetId());
    }
    EXPECT_EQ(device->PlaySound(params), nullptr);
    EXPECT_EQ(std::set<u32>(ids.begin(), ids.end()).size(), 64u);  // every reservation a new id
    device->Step();
    ASSERT_EQ(log.size(), 64u);
    // Voice 0's Play logs volume 0.50, pan 0.00 and group -1, because params carried no group.
    EXPECT_EQ(log[0], "Play 0.50 0.00 -1");
    params = PlayParams_s{};
    // After params is reset only the local reference remains.
    EXPECT_EQ(sound->GetRefCount(), 1);  // the blocks' references went with them
}

// CreateGroup clamps the volume to 0..1 (1.5 becomes 1.0, -1.0 becomes 0.0), but a queued volume
// is stored as given. FindGroup is case-sensitive, and a group named "Default" always exists.
TEST_F(AudioDeviceTest, GroupsClampAtCreationButCommand23StoresTheValue) {
    ResourceRef<AudioGroup_c> g = device->CreateGroup("loud", 1.5f);
    EXPECT_EQ(g->GetVolume(), 1.0f);
    EXPECT_EQ(device->CreateGroup("quiet", -1.0f)->GetVolume(), 0.0f);
    g->QueueSetVolume(1.5f);
    device->Step();
    EXPECT_EQ(g->GetVolume(), 1.5f);
    EXPECT_EQ(device->FindGroup("loud").Get(), g.Get());
    EXPECT_EQ(device->FindGroup("Default").Get(), device->GetDefaultGroup());
    EXPECT_FALSE(device->FindGroup("LOUD"));
    // Command 22 renames.
    W().WriteWord(kAudioCmdGroupSetName);
    W().WriteResource(g.Get());
    W().Emplace<String_c>("renamed");
    device->Step();
    EXPECT_EQ(device->FindGroup("renamed").Get(), g.Get());
}

// SetListenerCount clamps to 0..4: 5 and 1000 store 4, and -1 stores 0.
TEST_F(AudioDeviceTest, ListenersStayWithinTheFour) {
    const struct {
        i32 asked, stored;
    } counts[] = {{0, 0}, {3, 3}, {4, 4}, {5, 4}, {1000, 4}, {-1, 0}};
    for (const auto& c : counts) {
        device->SetListenerCount(c.asked);
        EXPECT_EQ(device->GetListenerCount(), c.stored) << c.asked;
    }
    const math::v4 zero, front{0, 0, 1, 0}, top{0, 1, 0, 0};
    EXPECT_EQ(device->GetListenerRight(0)->x, 1.0f);  // the constructor's listeners
    // Queued listeners with index 4 or -1 are ignored. GetListenerPosition(4) returns null, and
    // listeners 0, 1 and 3 keep x 0.
    device->QueueListener(4, {9, 9, 9, 0}, zero, front, top);
    device->QueueListener(-1, {9, 9, 9, 0}, zero, front, top);
    device->QueueListener(2, {10, 20, 500, 0}, zero, {0, 0, -1, 0}, top);
    device->Step();
    EXPECT_EQ(device->GetListenerPosition(4), nullptr);
    for (int i : {0, 1, 3}) EXPECT_EQ(device->GetListenerPosition(i)->x, 0.0f);
    EXPECT_EQ(device->GetListenerPosition(2)->y, 20.0f);
    EXPECT_EQ(device->GetListenerRight(2)->x, -1.0f);  // top x front
}

TEST_F(AudioDeviceTest, BusCommandsReachTheMixer) {
    FilterBusParams_s fp;
    fp.name = "Filter";
    fp.frequency = 5000.0f;
    fp.oneOverQ = 0.667f;
    ResourceRef<FilterBus_c> filter = device->CreateFilterBus(27, fp);
    MixVoice_c* fv = filter->GetPlatformVoice();
    ASSERT_NE(fv, nullptr);
    // A cutoff in Hz is stored as 2·sin(π·f/44100). 7350 Hz is one sixth of 44100 and gives
    // exactly 1.0, and the cases show any higher cutoff is held at 1.0 while 7349 Hz still uses
    // the formula.
    EXPECT_NEAR(fv->GetFilterParameters().frequency, 2.0 * std::sin(M_PI * 5000.0 / 44100.0), 1e-6);
    EXPECT_EQ(fv->GetFilterParameters().oneOverQ, 0.667f);

    // 26: volume, then the cutoff with the radian rule.
    struct {
        f32 hz, radians;
    } cutoffs[] = {{7350.0f, 1.0f}, {20000.0f, 1.0f}, {7349.0f, static_cast<f32>(2.0 * std::sin(M_PI * 7349.0 / 44100.0))},
                   {1000.0f, static_cast<f32>(2.0 * std::sin(M_PI * 1000.0 / 44100.0))}};
    for (const auto& c : cutoffs) {
        filter->QueueFilter(0.5f, c.hz, 0.8f);
        device->Step();
        // Each filter command also sets the bus volume to 0.5 and the filter type to low-pass.
        EXPECT_NEAR(fv->GetFilterParameters().frequency, c.radians, 1e-6) << c.hz;
        EXPECT_EQ(fv->GetFilterParameters().type, kMixLowPass);
        EXPECT_EQ(fv->GetVolume(), 0.5f);
    }

    // 30: the master volume.
    device->GetMasterBus()->QueueVolume(0.7f);
    // 27 to 29: a reverb bus; its levels are whole millibels.
    ReverbBusParams_s rp;
    ResourceRef<ReverbBus_c> reverb = device->CreateReverbBus(40, rp);
    rp.reverb.room = -1234.7f;
    rp.reverb.decayTime = 3.5f;
    reverb->QueueReverb(rp);
    reverb->QueueFilter(2000.0f, 0);
    reverb->QueueVolume(0.25f);
    // 25: the reverb bus into the filter bus by id; an unknown id connects nothing.
    reverb->QueueConnect(27, 1);
    filter->QueueConnect(12345, 1);
    device->Step();
    EXPECT_EQ(device->GetMasterBus()->GetPlatformVoice()->GetVolume(), 0.7f);
    MixVoice_c* rv = reverb->GetPlatformVoice();
    // A room level of -1234.7 is stored as -1234: it is cut toward zero to whole millibels rather
    // than rounded.
    EXPECT_EQ(static_cast<MixerReverbBus_c*>(reverb.Get())->GetReverb().room, -1234.0f);
    EXPECT_EQ(static_cast<MixerReverbBus_c*>(reverb.Get())->GetReverb().decayTime, 3.5f);
    EXPECT_NEAR(rv->GetFilterParameters().frequency, 2.0 * std::sin(M_PI * 2000.0 / 44100.0), 1e-6);
    EXPECT_EQ(rv->GetFilterParameters().oneOverQ, MixerReverbBus_c::kFilterOneOverQ);
    EXPECT_EQ(rv->GetVolume(), 0.25f);
    f32 level[2];
    // The reverb bus reached the filter bus through its id 27, giving a one-in, two-out matrix.
    // The connect to id 12345 changed nothing.
    EXPECT_TRUE(rv->GetOutputMatrix(fv, 1, 2, level));
    f32 levels[4];
    EXPECT_TRUE(fv->GetOutputMatrix(device->GetMasterBus()->GetPlatformVoice(), 2, 2, levels));
    // Once the bus commands have run, their references are released, leaving the local ref and the
    // device's own.
    EXPECT_EQ(filter->GetRefCount(), 2);
    EXPECT_EQ(reverb->GetRefCount(), 2);
}

}  // namespace
}  // namespace orm
