// The byte scramblers of the game's stored data, and the one set of constants
// they use. Every reader and writer of scrambled data (save images, data packs,
// save-directory names, checksummed buffers, the cloud auto-save) must include
// this header rather than repeat a value: files written by one build must open in
// every other, so these numbers never change.
//
// Both scramblers add a keystream by exclusive-or, so running one twice with the
// same arguments gives the data back.
#pragma once
#include "engine/core/types.h"

namespace orm {

// Save-image keystream: an 8-bit linear congruential sequence. The multiplier is
// 1 modulo 4 and the addend odd, so the key runs through all 256 values before
// it repeats.
constexpr u8 kSaveScrambleSeed = 0xA7;
constexpr u8 kSaveScrambleMultiplier = 0x45;
constexpr u8 kSaveScrambleAddend = 0x3B;

// Length-keyed scrambler (`ScrambleBuffer`): a 32-bit state starts at the length
// plus this seed and grows by one per byte; the key byte is
// ((k * k * M) - S) * k + A in 8-bit arithmetic, k being the state's low byte.
constexpr u32 kBufferScrambleSeed = 0x6D2B79F5u;
constexpr u8 kBufferScrambleM = 0x9D;
constexpr u8 kBufferScrambleS = 0x5B;
constexpr u8 kBufferScrambleA = 0xC3;

// Scrambles (or unscrambles) a save image's payload in place.
inline void ScrambleSaveBytes(u8* bytes, u64 count) {
    if (!bytes) return;
    u8 key = kSaveScrambleSeed;
    for (u64 i = 0; i < count; ++i) {
        bytes[i] ^= key;
        key = static_cast<u8>(key * kSaveScrambleMultiplier + kSaveScrambleAddend);
    }
}

// The key byte of the length-keyed scrambler at a position.
inline u8 BufferScrambleKey(u32 length, u32 position) {
    const u8 k = static_cast<u8>(length + kBufferScrambleSeed + position);
    const u8 kkm = static_cast<u8>(static_cast<u8>(k * k) * kBufferScrambleM);
    return static_cast<u8>(static_cast<u8>(static_cast<u8>(kkm - kBufferScrambleS) * k) + kBufferScrambleA);
}

// Scrambles (or unscrambles) `length` bytes in place with the length-keyed
// scrambler; both directions must use the same length.
inline void ScrambleBufferBytes(u8* bytes, u32 length) {
    if (!bytes) return;
    for (u32 i = 0; i < length; ++i) bytes[i] ^= BufferScrambleKey(length, i);
}

}  // namespace orm
