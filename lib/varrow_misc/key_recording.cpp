/*
 * Records controller input to a file and plays it back, through one shared static state that is
 * closed, reading or writing, never both at once. Writing packs each active controller frame into
 * four little-endian words. Idle frames are folded into a run whose count sits in the upper 16
 * bits of a single header word, and the file is replaced only when the recording closes. Reading
 * buffers the stream 20 bytes at a time, keeps the next header pending, and plays an idle run one
 * frame per call. Changing the name first closes whatever is open.
 */
#include "lib/varrow_misc/key_recording.h"

#include <cstring>
#include <string>

#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/file/file_system.h"
#include "engine/file/virtual_file.h"
#include "engine/input/controller_manager.h"
#include "lib/varrow_misc/gm_controller.h"

namespace varrow_misc {
namespace {

constexpr size_t kMaxNameLength = 1023;
constexpr i32 kBufferBytes = 20;
// An idle count lives in the upper 16 bits of a header, so a run is written out once it reaches
// 0xFFFF and a new run begins.
constexpr u32 kMaxIdleRun = 0xFFFF;
// Actions whose pressure bytes a frame carries, least significant byte first.
constexpr i32 kPressureActions[4] = {8, 10, 9, 11};  // L1, L2, R1, R2

enum class Mode { kClosed, kReading, kWriting };

struct RecPlay_s {
    std::string name = "keyrecord.bin";
    Mode mode = Mode::kClosed;
    framework::VirtualFile file;
    // Reading.
    u8 buffer[kBufferBytes] = {};
    i32 fill = 0;
    i32 position = 0;
    // Bytes of the file not yet pulled into the buffer.
    i64 bytesLeft = 0;
    // The header of the next record, read ahead so that a record plays only once the word after it
    // exists.
    u32 pendingHeader = 0;
    // Idle frames of the current run still to be played.
    u32 idleLeft = 0;
    // Writing.
    u32 idleRun = 0;
    bool writeFailed = false;
    orm::WriteFailure_s failure;
    // A name that would not open for writing is said once, not every frame.
    bool openRefusalSaid = false;
};

RecPlay_s& State() {
    // One state for the whole program, made on first use.
    static RecPlay_s state;
    return state;
}

void CloseReading(RecPlay_s& s) {
    s.file.Close();
    s.mode = Mode::kClosed;
    s.idleLeft = 0;
}

// The next little-endian word of the stream; at the end the file is closed.
bool ReadWord(RecPlay_s& s, u32* out) {
    // With fewer than four unread bytes, the rest is moved to the front and the buffer refilled;
    // for example, fill 20 and position 18 move 2 bytes down and ask for at most 18 more, fewer if
    // bytesLeft is smaller.
    if (s.fill - s.position < 4) {
        const i32 left = s.fill - s.position;
        std::memmove(s.buffer, s.buffer + s.position, static_cast<size_t>(left));
        s.fill = left;
        s.position = 0;
        if (s.bytesLeft > 0) {
            const i64 want = std::min<i64>(kBufferBytes - s.fill, s.bytesLeft);
            const u64 got = s.file.Read(s.buffer + s.fill, 1, static_cast<u64>(want));
            s.bytesLeft -= static_cast<i64>(got);
            s.fill += static_cast<i32>(got);
        }
        // A word cut off by the end of the file counts as the end, and its one to three bytes are
        // dropped.
        if (s.fill - s.position < 4) {
            CloseReading(s);
            return false;
        }
    }
    const u8* b = s.buffer + s.position;
    *out = static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
           static_cast<u32>(b[3]) << 24;
    s.position += 4;
    return true;
}

f32 FloatOfWord(u32 w) {
    f32 f;
    std::memcpy(&f, &w, 4);
    return f;
}

u32 WordOfFloat(f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

bool OpenForReading(RecPlay_s& s) {
    s.fill = s.position = 0;
    s.bytesLeft = 0;
    s.pendingHeader = 0;
    s.idleLeft = 0;
    if (!s.file.Open(s.name.c_str(), "rb")) return false;
    s.mode = Mode::kReading;
    s.bytesLeft = s.file.GetSize();
    // The first header is read at once, so an empty file, or one shorter than four bytes, fails
    // the open and is closed again.
    return ReadWord(s, &s.pendingHeader);
}

// An idle frame clears the buttons, the four pressures and both axes before the snapshot advances.
bool PlayIdleFrame(RecPlay_s& s, GM_Controller* c, i32 time) {
    c->SetRawButtons(0);
    for (i32 action : kPressureActions) c->entries[action].pressure = 0;
    c->storedUD = c->storedLR = 0.0f;
    c->AdvanceSnapshot();
    --s.idleLeft;
    c->playbackStamp = time;
    return true;
}

// One line for a recording that cannot be written: the file and the reason.
void SayNotWritten(const RecPlay_s& s, const char* after) {
    const std::string file = s.failure.file.empty() ? s.name : s.failure.file;
    const std::string why = s.failure.reason.empty() ? "it cannot be written" : s.failure.reason;
    DebugPrintf("key recording `%s` could not be written: %s%s\n", orm::ShownInLine(file).c_str(), why.c_str(), after);
}

// At most four words are written per call, matching the size of bytes; each goes out least
// significant byte first.
void WriteWords(RecPlay_s& s, const u32* words, i32 count) {
    u8 bytes[16];
    for (i32 i = 0; i < count; ++i)
        for (i32 b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<u8>(words[i] >> (8 * b));
    // Only the first failure is kept, so the reason shown at close is the one that started the
    // trouble.
    if (s.file.Write(bytes, 4, static_cast<u64>(count)) != static_cast<u64>(count) && !s.writeFailed) {
        s.writeFailed = true;
        s.file.TakeWriteFailure(&s.failure);
    }
}

void FlushIdleRun(RecPlay_s& s) {
    if (s.idleRun == 0) return;
    // Example: a run of 3 idle frames becomes the word 0x00030000, whose low 16 button bits are
    // zero.
    const u32 header = s.idleRun << 16;
    WriteWords(s, &header, 1);
    s.idleRun = 0;
}

void CloseWriting(RecPlay_s& s) {
    FlushIdleRun(s);
    // Nothing plays the last record of a file: an idle header ends it, so that
    // every recorded frame is followed by one.
    const u32 end = 1u << 16;
    WriteWords(s, &end, 1);
    // The new recording replaces the old one only when it is whole; a failed
    // one leaves the old file as it was.
    if (s.writeFailed) {
        s.file.Close();
    } else if (!s.file.Commit(&s.failure)) {
        s.writeFailed = true;
    }
    if (s.writeFailed) SayNotWritten(s, "; the old file stays");
    // Reset so that the next recording starts with no failure and no pending run.
    s.failure = {};
    s.mode = Mode::kClosed;
    s.idleRun = 0;
    s.writeFailed = false;
}

}  // namespace

bool ReadPlaybackFrame(GM_Controller* c, i32 time) {
    RecPlay_s& s = State();
    if (!c || s.mode == Mode::kWriting) return false;
    if (s.mode == Mode::kClosed && !OpenForReading(s)) {
        if (s.mode == Mode::kReading) CloseReading(s);
        return false;
    }
    if (s.idleLeft > 0) return PlayIdleFrame(s, c, time);
    const u32 header = s.pendingHeader;
    // A nonzero upper half is an idle run of that many frames: the first plays now and the rest in
    // the following calls, each taking one from idleLeft.
    if (header >> 16) {
        s.idleLeft = header >> 16;
        if (!ReadWord(s, &s.pendingHeader)) return false;
        return PlayIdleFrame(s, c, time);
    }
    // Otherwise the low 16 bits are the buttons, and three more words follow: the up-down axis,
    // the left-right axis, and one pressure byte per action of kPressureActions.
    c->SetRawButtons(header & 0xFFFF);
    u32 ud, lr, pressures;
    if (!ReadWord(s, &ud)) return false;
    c->storedUD = FloatOfWord(ud);
    if (!ReadWord(s, &lr)) return false;
    c->storedLR = FloatOfWord(lr);
    if (!ReadWord(s, &pressures)) return false;
    for (i32 i = 0; i < 4; ++i) c->entries[kPressureActions[i]].pressure = static_cast<u8>(pressures >> (8 * i));
    c->AdvanceSnapshot();
    // The next header must be readable before this frame counts; at the end of the file the call
    // returns false and the file is closed.
    if (!ReadWord(s, &s.pendingHeader)) return false;
    c->playbackStamp = time;
    return true;
}

bool RecordPlaybackFrames(GM_Controller* const* controllers, i32 count) {
    RecPlay_s& s = State();
    if (s.mode == Mode::kReading) return false;
    if (s.mode == Mode::kClosed) {
        s.idleRun = 0;
        s.writeFailed = false;
        s.failure = {};
        // A refused open is reported once; a later successful open, or a new name, lets it be said
        // again.
        if (!s.file.OpenReplace(s.name.c_str(), &s.failure)) {
            if (!s.openRefusalSaid) SayNotWritten(s, "");
            s.openRefusalSaid = true;
            s.failure = {};
            return false;
        }
        s.openRefusalSaid = false;
        s.mode = Mode::kWriting;
    }
    for (i32 i = 0; i < count; ++i) {
        if (!controllers[i]) continue;
        const framework::ControllerInput* rec = controllers[i]->Record();
        u32 bits = 0;
        for (i32 b = 0; b < 16; ++b)
            if (rec->IsActionDown(b) || rec->IsActionDown(b + 32) || rec->IsActionDown(b + 64)) bits |= 1u << b;
        u32 pressures = 0;
        for (i32 p = 0; p < 4; ++p)
            if (rec->IsActionDown(kPressureActions[p])) pressures |= 0xFFu << (8 * p);
        const f32 ud = rec->GetAxis(0);
        const f32 lr = rec->GetAxis(1);
        // A frame with nothing pressed and both axes exactly zero only lengthens the idle run.
        if (bits == 0 && pressures == 0 && ud == 0.0f && lr == 0.0f) {
            if (++s.idleRun == kMaxIdleRun) FlushIdleRun(s);
            continue;
        }
        // The pending idle run is written before this frame so that playback keeps the order.
        FlushIdleRun(s);
        const u32 frame[4] = {bits, WordOfFloat(ud), WordOfFloat(lr), pressures};
        WriteWords(s, frame, 4);
    }
    // True only while every write so far has succeeded; later frames are still attempted until the
    // recording closes.
    return !s.writeFailed;
}

void CloseRecPlayFile() {
    RecPlay_s& s = State();
    if (s.mode == Mode::kReading) CloseReading(s);
    else if (s.mode == Mode::kWriting) CloseWriting(s);
}

void SetRecPlayFile(const char* name) {
    CloseRecPlayFile();
    std::string n = name ? name : "";
    // Longer names are cut to kMaxNameLength bytes; a null name becomes an empty one.
    if (n.size() > kMaxNameLength) n.resize(kMaxNameLength);
    State().name = n;
    State().openRefusalSaid = false;
}

const char* GetRecPlayFile() { return State().name.c_str(); }

}  // namespace varrow_misc
