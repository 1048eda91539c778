/*
 * Implements the KSteam cloud auto-save over one static 64 KB work buffer. SaveAsync packs the
 * script's array or RawBuffer into it, puts a big-endian CRC-32 in front, scrambles the payload
 * and writes the file in one call. LoadAsyncEnd has LoadIntoWork read, unscramble and check the
 * file into the same buffer, then copies it into the script's argument. g_lastError is the only
 * state shared between calls. Only a failed save sets it, and ClearLastError or registration
 * resets it. The other functions return constants.
 */
#include "lib/varrow_steam/cloud_auto_save.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "lib/store/steam_api.h"
#include "lib/varrow_misc/data_pack.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"

namespace varrow_steam {
namespace {

// Each element takes four payload bytes: 65536 / 4 = 16384 elements at most.
constexpr u32 kMaxElements = kAutoSavePayloadSize / 4;

struct alignas(16) WorkBuffer {
    u8 bytes[kAutoSavePayloadSize];
};

// Creates the single buffer on first use; registration calls this early, so the allocation happens
// then. Save and load both overwrite it.
u8* Work() {
    static std::unique_ptr<WorkBuffer> buffer(new WorkBuffer());
    return buffer->bytes;
}

// Loads report their failure through their return value and never touch this.
i32 g_lastError = 0;

// An out-of-range float-to-int cast is undefined, so this clamps instead: NaN gives 0, 3e9f gives
// 2147483647, -1e10f gives -2147483648, and -2.7f truncates to -2.
i32 TruncateSaturated(f32 v) {
    if (std::isnan(v)) return 0;
    // 2147483648.0f is exactly 2^31, the first float above the i32 range.
    if (v >= 2147483648.0f) return std::numeric_limits<i32>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<i32>::min();
    return static_cast<i32>(v);
}

// A vector gives only its x component; strings, tables and null give 0.
i32 ElementValue(const gmVariable& v) {
    if (v.IsInt()) return v.m_int;
    if (v.IsFloat()) return TruncateSaturated(v.m_float);
    if (v.m_type == GM_VEC3) {
        f32 x, y, z;
        v.GetVector(x, y, z);
        return TruncateSaturated(x);
    }
    return 0;
}

// The byte order is fixed by the shifts, not the host: 0x01020304 is stored as 04 03 02 01.
void PutLittle32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

u32 GetLittle32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// The save's or load's argument: an array of any values, or a byte buffer.
struct Target {
    gmUserArrayBase* array = nullptr;
    varrow_misc::RawBuffer* buffer = nullptr;
};

// Arrays are tried first, and only a non-array is looked up as a RawBuffer. If neither matches,
// both stay null.
Target TargetOf(gmThread* thread) {
    Target t;
    const gmVariable v = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    t.array = gmGetUserArray(v, GM_ARRAY);
    if (!t.array) t.buffer = StrongWrapper<varrow_misc::RawBuffer>::FromVariable(thread->GetMachine(), v);
    return t;
}

int SaveAsync(gmThread* thread) {
    u8* work = Work();
    // The buffer is zeroed first, so the unused tail and arguments of other kinds are saved as
    // zeros.
    std::memset(work, 0, kAutoSavePayloadSize);
    const Target t = TargetOf(thread);
    if (t.array) {
        // A negative size counts as 0, and a longer array is cut: an array of 20000 saves elements
        // 0 to 16383.
        const u32 count = std::min<u32>(static_cast<u32>(std::max(0, t.array->GetSize())), kMaxElements);
        for (u32 i = 0; i < count; ++i)
            PutLittle32(work + 4 * i, static_cast<u32>(ElementValue(t.array->GetAt(static_cast<i32>(i)))));
    } else if (t.buffer) {
        // A shorter buffer leaves the rest zero, and a longer one is cut at 65536 bytes.
        std::memcpy(work, t.buffer->Data(), std::min<size_t>(t.buffer->Size(), kAutoSavePayloadSize));
    }
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    bool written = false;
    if (storage) {
        std::unique_ptr<u8[]> block(new u8[kAutoSaveFileSize]);
        // The checksum covers the plain payload before scrambling, so a load must unscramble
        // before checking.
        const u32 crc = varrow_misc::Crc32(work, kAutoSavePayloadSize);
        // The shifts 24, 16, 8 and 0 put the most significant byte first, unlike the little-endian
        // elements.
        for (int i = 0; i < 4; ++i) block[i] = static_cast<u8>(crc >> (24 - 8 * i));
        std::memcpy(block.get() + 4, work, kAutoSavePayloadSize);
        // Only the payload is scrambled; the four checksum bytes stay as written.
        varrow_misc::ScrambleBuffer(block.get() + 4, kAutoSavePayloadSize);
        // Without a storage interface, written stays false and the save counts as failed.
        written = storage->FileWrite(kAutoSaveFileName, block.get(), static_cast<int32>(kAutoSaveFileSize));
    }
    // A save that did not land is reported until the script clears it.
    if (!written) g_lastError = kAutoSaveLoadFailed;
    // A successful save does not clear an earlier -4.
    return GM_OK;
}

// Reads and checks the file into the work buffer: 0, or -4.
i32 LoadIntoWork() {
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    if (!storage) return kAutoSaveLoadFailed;
    // One byte more than the file should hold, so that a longer file shows.
    std::unique_ptr<u8[]> block(new u8[kAutoSaveFileSize + 1]);
    // FileRead returns the bytes read. Asking for 65541 bytes makes a longer file return 65541 and
    // fail, and a shorter or missing file fails too.
    if (storage->FileRead(kAutoSaveFileName, block.get(), static_cast<int32>(kAutoSaveFileSize + 1)) !=
        static_cast<int32>(kAutoSaveFileSize))
        return kAutoSaveLoadFailed;
    u8* payload = block.get() + 4;
    // The same call undoes the save's scrambling in place. The checksum only matches if this
    // restores the bytes the checksum was taken over.
    varrow_misc::ScrambleBuffer(payload, kAutoSavePayloadSize);
    const u32 stored = u32(block[0]) << 24 | u32(block[1]) << 16 | u32(block[2]) << 8 | u32(block[3]);
    if (varrow_misc::Crc32(payload, kAutoSavePayloadSize) != stored) return kAutoSaveLoadFailed;
    // The work buffer is written only after the check passes, so a failed load leaves it and the
    // script's argument untouched.
    std::memcpy(Work(), payload, kAutoSavePayloadSize);
    return 0;
}

int LoadAsyncEnd(gmThread* thread) {
    const Target t = TargetOf(thread);
    // Another kind of argument gives null without reading the file.
    if (!t.array && !t.buffer) {
        thread->PushNull();
        return GM_OK;
    }
    const i32 result = LoadIntoWork();
    if (result == 0) {
        const u8* work = Work();
        gmMachine* machine = thread->GetMachine();
        if (t.array) {
            // The array keeps its length, capped at 16384. A 10-element array gets the first 10
            // saved ints, and one of 20000 is shrunk to 16384.
            const i32 count = std::min<i32>(t.array->GetSize(), static_cast<i32>(kMaxElements));
            t.array->Resize(machine, count);
            for (i32 i = 0; i < count; ++i)
                t.array->SetAt(machine, i, gmVariable::Int(static_cast<i32>(GetLittle32(work + 4 * i))));
        } else {
            // The buffer takes all 65536 bytes whatever its earlier size.
            t.buffer->Bytes().assign(work, work + kAutoSavePayloadSize);
            t.buffer->UpdateCharge();
        }
    }
    thread->PushInt(result);
    return GM_OK;
}

// Serves both in-progress queries, since every save and load completes inside its own call.
int PushZero(gmThread* thread) {
    thread->PushInt(0);
    return GM_OK;
}

int LastError(gmThread* thread) {
    thread->PushInt(g_lastError);
    return GM_OK;
}

int ClearLastError(gmThread*) {
    g_lastError = 0;
    return GM_OK;
}

// Serves LoadAsyncBegin, because all the load's work happens in LoadAsyncEnd.
int Nothing(gmThread*) { return GM_OK; }

int ValidUser(gmThread* thread) {
    thread->PushInt(1);
    return GM_OK;
}

// The cloud auto-save in the script reference (script/gmDoc.h). The save is
// one 64 KB block in the store's cloud storage; the calls finish at once.
const gmDocRow kCloudAutoSaveDocs[] = {
    {"AutoFixedSaveGameSaveAsync", "data: array or RawBuffer -- other kinds save zeros", "nothing",
     "Saves the data (an array's first 16384 elements as ints, floats truncated; a buffer's first 65536 bytes) to "
     "the cloud save. A save that does not land sets the last error to -4."},
    {"AutoFixedSaveGameSaveInProgress", "", "int -- always 0",
     "Whether a save is under way: never, saves finish at once."},
    {"AutoFixedSaveGameSaveLastError", "", "int -- 0, or -4 after a failed save", "The error of the last failed save."},
    {"AutoFixedSaveGameSaveClearLastError", "", "nothing", "Sets the last error back to 0."},
    {"AutoFixedSaveGameLoadAsyncBegin", "", "nothing", "Starts a load; loads finish at once, so this does nothing."},
    {"AutoFixedSaveGameLoadAsyncEnd", "data: array or RawBuffer -- filled with what was saved",
     "int or null -- 0 loaded, -4 failed; null for another kind",
     "Reads the cloud save into the data: an array keeps its size (at most 16384) and gets ints, a buffer gets the "
     "65536 bytes. A missing, damaged or altered save gives -4 and leaves the data as it was."},
    {"AutoFixedSaveGameLoadInProgress", "", "int -- always 0",
     "Whether a load is under way: never, loads finish at once."},
    {"AutoFixedSaveGameValidUser", "", "int -- always 1", "Whether a user is signed in to save for: always."},
};
GM_DOC_TABLE("KSteam", kCloudAutoSaveDocs);

}  // namespace

// Resets the last error, so every registration starts at 0.
void RegisterCloudAutoSaveLibrary(gmMachine* machine) {
    Work();
    g_lastError = 0;
    static const gmFunctionEntry kFunctions[] = {
        {"AutoFixedSaveGameSaveAsync", &SaveAsync, nullptr},
        {"AutoFixedSaveGameSaveInProgress", &PushZero, nullptr},
        {"AutoFixedSaveGameSaveLastError", &LastError, nullptr},
        {"AutoFixedSaveGameSaveClearLastError", &ClearLastError, nullptr},
        {"AutoFixedSaveGameLoadAsyncBegin", &Nothing, nullptr},
        {"AutoFixedSaveGameLoadAsyncEnd", &LoadAsyncEnd, nullptr},
        {"AutoFixedSaveGameLoadInProgress", &PushZero, nullptr},
        {"AutoFixedSaveGameValidUser", &ValidUser, nullptr},
    };
    // Scripts reach these as members of the KSteam table, for example
    // KSteam.AutoFixedSaveGameSaveAsync(data).
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KSteam");
}

}  // namespace varrow_steam
