#include <gtest/gtest.h>

#include "engine/audio/audio_command_buffer.h"
#include "engine/audio/voice.h"

namespace orm {
namespace {

TEST(AudioCommandBuffer, OperandsStartAtTheMultipleOfTheirSizeRoundedToAPowerOfTwo) {
    struct Case {
        u32 position, bytes, expected;
    };
    const Case cases[] = {
        {0, 4, 0},   {5, 4, 5},                 // a word needs no padding
        {1, 8, 2},   {2, 8, 2},                 // a pointer: even words
        {1, 16, 4},  {4, 16, 4},  {5, 16, 8},   // a vector: multiples of 4 words
        {1, 20, 8},  {9, 20, 16},               // a filter record: multiples of 8 words
        {1, 64, 16}, {17, 64, 32},              // a 64-byte block: multiples of 16 words
        {3, 1, 3},   {3, 2, 3},                 // smaller than a word: at least 4 bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioCommandBuffer::AlignedPosition(c.position, c.bytes), c.expected)
            << c.position << " " << c.bytes;
}

TEST(AudioCommandBuffer, ReaderFindsEveryOperandWhereTheWriterPutIt) {
    AudioCommandBuffer b;
    // A vector after an opcode and an index at odd words: one padding word.
    b.WriteWord(kAudioCmdNothing);
    b.WriteWord(kAudioCmdSetListener);
    b.WriteInt(3);
    const math::v4 v{1.5f, -2.0f, 3.25f, 4.0f};
    b.Emplace<math::v4>(v);
    // A filter record: 20 bytes, on a multiple of 8 words.
    b.WriteWord(kAudioCmdSetFilterRecord);
    VoiceFilter_s filter;
    filter.enabled = 1;
    filter.type = 2;
    filter.frequency = 1234.0f;
    filter.q = 0.5f;
    filter.oneOverQ = 2.0f;
    b.Emplace<VoiceFilter_s>(filter);
    b.WriteFlag(true);
    // A play block, on a multiple of its rounded size.
    b.WriteWord(kAudioCmdPlay);
    PlayParams_s params;
    params.volume = 0.25f;
    params.pan = -0.5f;
    params.position = {7.0f, 8.0f, 9.0f, 0.0f};
    b.Emplace<PlayParams_s>(params);

    const u32* w = b.GetWords();
    EXPECT_EQ(w[1], static_cast<u32>(kAudioCmdSetListener));
    EXPECT_EQ(w[2], 3u);
    EXPECT_EQ(w[3], 0u);  // padding
    EXPECT_EQ(std::bit_cast<f32>(w[4]), 1.5f);
    EXPECT_EQ(w[8], static_cast<u32>(kAudioCmdSetFilterRecord));
    const u32 filterAt = AudioCommandBuffer::AlignedPosition(9, sizeof(VoiceFilter_s));
    EXPECT_EQ(filterAt % 8, 0u);

    EXPECT_EQ(b.ReadWord(), static_cast<u32>(kAudioCmdNothing));
    EXPECT_EQ(b.ReadWord(), static_cast<u32>(kAudioCmdSetListener));
    EXPECT_EQ(b.ReadInt(), 3);
    const math::v4* rv = b.Object<math::v4>();
    ASSERT_NE(rv, nullptr);
    EXPECT_EQ(rv->x, 1.5f);
    EXPECT_EQ(rv->w, 4.0f);
    EXPECT_EQ(reinterpret_cast<const u32*>(rv) - w, 4);
    EXPECT_EQ(b.ReadWord(), static_cast<u32>(kAudioCmdSetFilterRecord));
    const VoiceFilter_s* rf = b.Object<VoiceFilter_s>();
    ASSERT_NE(rf, nullptr);
    EXPECT_EQ(reinterpret_cast<const u32*>(rf) - w, filterAt);
    EXPECT_EQ(rf->type, 2);
    EXPECT_EQ(rf->frequency, 1234.0f);
    EXPECT_EQ(rf->oneOverQ, 2.0f);
    EXPECT_TRUE(b.ReadFlag());
    EXPECT_EQ(b.ReadWord(), static_cast<u32>(kAudioCmdPlay));
    PlayParams_s* rp = b.Object<PlayParams_s>();
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ((reinterpret_cast<const u32*>(rp) - w) % (std::bit_ceil(sizeof(PlayParams_s)) / 4), 0u);
    EXPECT_EQ(rp->volume, 0.25f);
    EXPECT_EQ(rp->pan, -0.5f);
    EXPECT_EQ(rp->position.y, 8.0f);
    EXPECT_EQ(rp->speed, 1.0f);
    EXPECT_EQ(rp->outputFlags, 1u);
    rp->~PlayParams_s();
    EXPECT_TRUE(b.AtEnd());
}

TEST(AudioCommandBuffer, GrowsInStepsOf128WordsWhenCountPlusNeedReachesTheCapacity) {
    AudioCommandBuffer b;
    EXPECT_EQ(b.GetCapacity(), 0u);
    b.WriteWord(0);
    EXPECT_EQ(b.GetCapacity(), 128u);
    for (u32 i = 1; i < 127; ++i) b.WriteWord(i);
    EXPECT_EQ(b.GetCapacity(), 128u);
    // The 128th word would fill the storage exactly: it grows first.
    b.WriteWord(127);
    EXPECT_EQ(b.GetCapacity(), 256u);
    for (u32 i = 0; i < 128; ++i) EXPECT_EQ(b.GetWords()[i], i);
    // A request larger than a step grows by the request rounded up to 128.
    b.Reserve(300);
    EXPECT_EQ(b.GetCapacity(), 256u + 384u);
    // Reset keeps the storage.
    b.Reset();
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetCapacity(), 640u);
}

TEST(AudioCommandBuffer, ReadingPastTheEndGivesNothing) {
    AudioCommandBuffer b;
    b.WriteWord(kAudioCmdSetPosition);
    EXPECT_EQ(b.ReadWord(), static_cast<u32>(kAudioCmdSetPosition));
    EXPECT_EQ(b.ReadPointer<void>(), nullptr);
    EXPECT_EQ(b.Object<math::v4>(), nullptr);
    EXPECT_TRUE(b.AtEnd());
    EXPECT_EQ(b.ReadWord(), 0u);
}

}  // namespace
}  // namespace orm
