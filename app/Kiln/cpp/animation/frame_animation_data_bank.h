// Frame animations: frame-list texts such as "0-7:3,X:10,7-0:2" parsed once
// into lists of 16-bit frame numbers, one entry per sixtieth of a second at
// normal speed, kept under small integer ids. Playing instances keep only the
// id and look their frame up by normalised time (0 start, 1 end).
#pragma once
#include <string_view>
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"

namespace kiln {

// Longest frame list a text may give; longer ones are refused.
constexpr size_t kMaxFrameListEntries = 65536;

// Parses a frame-list text into `out` (replacing its contents), adding
// `frameOffset` to every frame number (kept to 16 bits). Tokens are separated
// by ','; a token is "item" or "item:count" (count 5 when absent, at least 1);
// an item is a number, a range "a-b" (either direction) or, when the token
// starts with 'X', the frame 255. Numbers are read leniently: leading space,
// a sign and digits, anything else stops the reading (no digits read as 0).
// False (and `out` empty) when the list would pass kMaxFrameListEntries.
bool ParseFrameList(std::string_view text, i32 frameOffset, std::vector<u16>& out);

// The looked-up position in a list of n (> 0) entries: play once clamps the
// time to the first and last entries, looping wraps it.
i32 FrameIndexAtTime(size_t n, f32 t);
i32 FrameIndexAtTimeLooping(size_t n, f32 t);

enum : i32 { kFrameAnimationModeOnce = 0, kFrameAnimationModeLoop = 1 };

struct FrameAnimationRow {
    std::vector<u16> frames;         // empty: the row is free (row 0 always is)
    f32 normalisedFrameTime = 0.0f;  // 1 / frame count
    i32 defaultMode = 0;             // the mode instances take with the row
};

class FrameAnimationDataBank : public common::StrongHandledObject<FrameAnimationDataBank> {
public:
    FrameAnimationDataBank();

    // A new animation id for the parsed text, 0 when it gives no frames or is
    // refused (logged). defaultMode is stored as given.
    i32 MakeData(std::string_view text, i32 frameOffset, i32 defaultMode);
    // Frees the id for reuse (last released, first reused); ids out of range
    // or already free are ignored.
    void ReleaseData(i32 id);

    // Queries on id 0, a released id or an id outside the table answer 0.
    i32 GetFrameCount(i32 id) const;
    f32 GetNormalisedFrameTime(i32 id) const;
    // The frame number at a position of the list, wrapped into it (negative
    // positions count from the end).
    i32 GetFrameAtIndex(i32 id, i32 index) const;
    i32 GetFrameAtTime(i32 id, f32 t) const;
    i32 GetFrameAtTimeLooping(i32 id, f32 t) const;

    // The row of a valid id (in use), else null.
    const FrameAnimationRow* FindRow(i32 id) const {
        if (id <= 0 || id >= RowCount() || m_rows[size_t(id)].frames.empty()) return nullptr;
        return &m_rows[size_t(id)];
    }
    i32 RowCount() const { return i32(m_rows.size()); }
    size_t FreeIdCount() const { return m_freeIds.size(); }

private:
    i32 AllocateId();
    // Charges the rows, their frames and the free ids (native_memory.h).
    void Charge();

    std::vector<FrameAnimationRow> m_rows;
    std::vector<i32> m_freeIds;
    u64 m_frameBytes = 0;  // the room of every row's frames
    common::NativeCharge m_charge;
};

}  // namespace kiln
