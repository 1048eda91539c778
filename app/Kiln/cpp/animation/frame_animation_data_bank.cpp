/*
 * Parses frame-list texts into vectors of 16-bit frame numbers and stores them in a table of rows
 * indexed by animation id. Row 0 is never handed out, and released ids are reused last-in
 * first-out. MakeData parses, takes an id and fills that row, while every query passes through
 * FindRow so that invalid ids answer 0. Charge reports the room taken by rows, free ids and all
 * frame vectors after each change, using m_frameBytes as a running total of the frames.
 */
#include "app/Kiln/cpp/animation/frame_animation_data_bank.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "script/lib/gmLibHelpers.h"

namespace kiln {

namespace {

// The frame that range steps never reach: a range stops before it.
constexpr i64 kSentinel = -2;

// The same six characters as isspace in the C locale, tested without any locale lookup.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading white space, an optional sign, digits; the first other character
// ends the reading and text without digits reads as 0. Saturates at the ends
// of the int range.
i32 ReadDecimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    i64 v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Capping at INT32_MAX + 1 keeps the i64 from overflowing on long digit runs and still
        // lets "-2147483648" reach INT32_MIN exactly.
        if (v > i64(INT32_MAX) + 1) v = i64(INT32_MAX) + 1;  // stays past the end, whatever follows
    }
    if (negative) v = -v;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : i32(v);
}

}  // namespace

bool ParseFrameList(std::string_view text, i32 frameOffset, std::vector<u16>& out) {
    out.clear();
    out.reserve(512);
    // Appends `count` entries of a value; false when the list would grow too long.
    auto append = [&](i64 value, i64 count) {
        // out.size() never passes the cap, so the subtraction cannot wrap; a count of INT32_MAX is
        // simply refused.
        if (count > i64(kMaxFrameListEntries - out.size())) return false;
        // Grown by hand so that the storage never passes the cap either.
        if (out.size() + size_t(count) > out.capacity())
            out.reserve(std::min(std::max(out.capacity() * 2, out.size() + size_t(count)), kMaxFrameListEntries));
        // The sum is cut to 16 bits: offset 10 with frame 65530 stores 4, and frame -1 with offset
        // 0 stores 65535.
        out.insert(out.end(), size_t(count), u16(u32(i64(frameOffset) + value)));
        return true;
    };
    auto refuse = [&] {
        out.clear();
        return false;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view token = text.substr(pos, end - pos);
        // Skipping past the comma means a trailing comma adds nothing, while an empty token
        // between commas, or before a leading comma, reads as frame 0 five times.
        pos = end + 1;

        // The test is on the whole token, so "X-5:3" is still frame 255 shown for 3 ticks.
        const bool isX = !token.empty() && token[0] == 'X';
        std::string_view item = token;
        i64 count = 5;
        if (const size_t colon = token.find(':'); colon != std::string_view::npos) {
            // Only the first colon splits the token: "3:2:4" reads its count from "2:4" as 2, and
            // "0-7:" reads 0, which is raised to 1.
            count = ReadDecimal(token.substr(colon + 1));
            if (count < 1) count = 1;
            item = token.substr(0, colon);
        }
        if (isX) {
            if (!append(255, count)) return refuse();
            continue;
        }
        // The first '-' splits a range, so "-3" is the range from 0 (empty text) to 3 and a single
        // negative frame cannot be written.
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            if (!append(ReadDecimal(item), count)) return refuse();
            continue;
        }
        const i64 first = ReadDecimal(item.substr(0, dash));
        const i64 last = ReadDecimal(item.substr(dash + 1));
        const i64 step = last >= first ? 1 : -1;
        for (i64 v = first;; v += step) {
            if (!append(v, count)) return refuse();
            // A range going down into the negatives stops at -1: "0--5" gives only 0 and -1.
            if (v == last || v + step == kSentinel) break;
        }
    }
    // An empty text, or one of commas only, gives true with an empty list; MakeData turns that
    // into id 0.
    return true;
}

i32 FrameIndexAtTime(size_t n, f32 t) {
    // The product is clamped to [0, n-1]: with n 8, t 0.5 gives 4, while t 1 gives 8, clamped to
    // 7.
    i32 k = gmlib::SaturateToInt(f32(n) * t);
    if (k < 0) k = 0;
    if (k > i32(n) - 1) k = i32(n) - 1;
    return k;
}

i32 FrameIndexAtTimeLooping(size_t n, f32 t) {
    i32 whole = gmlib::SaturateToInt(t);
    // For negative t the whole part moves one lower, so that f lands in [0, 1): t -0.25 gives
    // whole -1 and f 0.75, which is entry 6 of 8.
    if (t < 0.0f && whole > INT32_MIN) whole -= 1;
    f32 f = t - f32(whole);
    // This catches a fraction pushed out of [0, 1) by rounding or by a saturated whole part, and
    // NaN.
    if (f < 0.0f || f >= 1.0f || std::isnan(f)) f = 0.0f;
    i32 k = gmlib::SaturateToInt(f32(n) * f);
    // Just below 1 the product can round up to n.
    return k > i32(n) - 1 ? i32(n) - 1 : k;
}

FrameAnimationDataBank::FrameAnimationDataBank() {
    m_rows.reserve(256);
    // Row 0 stays empty for good, so FindRow rejects id 0 and MakeData can use 0 to mean no
    // animation.
    m_rows.emplace_back();
    Charge();
}

void FrameAnimationDataBank::Charge() { m_charge.Set(common::CapacityBytes(m_rows, m_freeIds) + m_frameBytes); }

i32 FrameAnimationDataBank::MakeData(std::string_view text, i32 frameOffset, i32 defaultMode) {
    std::vector<u16> frames;
    // ParseFrameList only fails when the list passes kMaxFrameListEntries.
    if (!ParseFrameList(text, frameOffset, frames)) {
        DebugPrintf("FrameAnimationDataBank: the frame list \"%s\" would pass %zu entries\n",
                    orm::ShownInLine(text, 64).c_str(), kMaxFrameListEntries);
        return 0;
    }
    // An empty list returns before AllocateId, so it uses up no id.
    if (frames.empty()) return 0;
    const i32 id = AllocateId();
    // The row reference is taken only after AllocateId, because emplace_back there can move
    // m_rows.
    FrameAnimationRow& row = m_rows[size_t(id)];
    // A reused row keeps its old capacity after ReleaseData, so that capacity is taken off the
    // total before the new vector replaces it.
    m_frameBytes -= common::CapacityBytes(row.frames);
    row.frames = std::move(frames);
    m_frameBytes += common::CapacityBytes(row.frames);
    Charge();
    // frames is non-empty here, so this never divides by zero.
    row.normalisedFrameTime = 1.0f / f32(row.frames.size());
    row.defaultMode = defaultMode;
    return id;
}

i32 FrameAnimationDataBank::AllocateId() {
    if (!m_freeIds.empty()) {
        const i32 id = m_freeIds.back();
        m_freeIds.pop_back();
        return id;
    }
    // New ids grow the table by one row and equal its last index.
    m_rows.emplace_back();
    return i32(m_rows.size()) - 1;
}

void FrameAnimationDataBank::ReleaseData(i32 id) {
    // FindRow refuses id 0, ids outside the table and free rows, so no id enters m_freeIds twice.
    if (!FindRow(id)) return;
    FrameAnimationRow& row = m_rows[size_t(id)];
    // clear keeps the capacity, so m_frameBytes still counts it until MakeData reuses the row; the
    // empty vector is what marks the row free.
    row.frames.clear();
    row.normalisedFrameTime = 0.0f;
    row.defaultMode = 0;
    m_freeIds.push_back(id);
    // Charged again because m_freeIds may have grown.
    Charge();
}

i32 FrameAnimationDataBank::GetFrameCount(i32 id) const {
    const FrameAnimationRow* row = FindRow(id);
    return row ? i32(row->frames.size()) : 0;
}

f32 FrameAnimationDataBank::GetNormalisedFrameTime(i32 id) const {
    const FrameAnimationRow* row = FindRow(id);
    return row ? row->normalisedFrameTime : 0.0f;
}

i32 FrameAnimationDataBank::GetFrameAtIndex(i32 id, i32 index) const {
    const FrameAnimationRow* row = FindRow(id);
    if (!row) return 0;
    const i64 n = i64(row->frames.size());
    // FindRow guarantees n > 0, and the i64 remainder plus the fix for negatives maps -1 to n-1.
    i64 r = i64(index) % n;
    if (r < 0) r += n;
    return row->frames[size_t(r)];
}

i32 FrameAnimationDataBank::GetFrameAtTime(i32 id, f32 t) const {
    const FrameAnimationRow* row = FindRow(id);
    // FindRow guarantees a non-empty list, which both index functions need.
    return row ? row->frames[size_t(FrameIndexAtTime(row->frames.size(), t))] : 0;
}

i32 FrameAnimationDataBank::GetFrameAtTimeLooping(i32 id, f32 t) const {
    const FrameAnimationRow* row = FindRow(id);
    return row ? row->frames[size_t(FrameIndexAtTimeLooping(row->frames.size(), t))] : 0;
}

}  // namespace kiln
