/*
 * Binds the script machine's save-game functions (table "K") to the platform save-data manager and
 * to the player's cloud storage. RegisterAutoFixedSaveGameLib builds one Descriptor holding the
 * request parameters and last result, and one CloudState for cloud deletes. Script calls queue
 * save, load and delete requests with those parameters; OnSaveDataDone, the manager's callback,
 * writes the result code, the reported space and any loaded buffer back into the Descriptor for
 * later calls to poll. A load therefore runs as Begin, then LoadInProgress polled until 0, then
 * End. The index-based file getters read what GetSaveDataFileCount last listed, so it must come
 * first.
 */
#include "lib/varrow_misc/auto_fixed_save.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/float_to_int.h"
#include "engine/core/string.h"
#include "engine/net/local_player.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"
#include "engine/file/replace_file.h"
#include "engine/savedata/save_data_manager.h"
#include "engine/savedata/save_storage.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_misc/save_helper.h"
#include "lib/varrow_misc/wstring.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"

namespace varrow_misc {

namespace {

// The value the cloud state's pending word holds while a cloud request runs.
constexpr i32 kCloudPending = -256;

// State shared by every request: params names the file and folder and carries OnSaveDataDone as
// its callback; lastError stays -1 until a result arrives; buffer holds a finished load until
// LoadAsyncEnd takes it.
struct Descriptor {
    orm::AtomicRefHolder<orm::SaveDataBuffer_c> buffer;
    i32 lastError = -1;
    i32 spaceRequired = 0;
    orm::SaveDataRequest_s params;
};

// Lives at a fixed heap address inside g_cloud, which matters because setListener is built with
// this and registered in the constructor; the constructor body runs after all members are built,
// so the listener exists when Register sees it.
struct CloudState {
    CloudState() { orm::NetCallbackBase::Register(&setListener, orm::kNetResultSetUserData); }
    // The answer to DeleteCloudSaveData's write: its code replaces the pending
    // word; a failure goes to the player's error hook.
    void OnSetUserData(const orm::SetUserDataResult_s* result) {
        // Answers that come while no delete waits, or for another user, are dropped, so a late
        // answer cannot overwrite a -1 already set.
        if (pending != kCloudPending || result->userId != userId) return;
        // From here the word holds the answer's code, so SaveInProgress stops counting the cloud
        // delete.
        pending = result->result;
        if (result->result == kCloudSuccess) return;
        orm::NetServices_c* services = orm::NetServices_c::GetInstance();
        if (orm::LocalPlayer_c* player = services ? services->FindLocalPlayer(userId) : nullptr)
            player->OnError(result->result);
    }

    // Cloud results report success as 1.
    static constexpr i32 kCloudSuccess = 1;
    // 0 before any delete, kCloudPending while one runs, then the answer's code or -1.
    i32 pending = 0;
    i32 userId = -1;
    // buffers[0] is read for the cloud copy's date and buffers[1] is handed out as a load result.
    orm::AtomicRefHolder<orm::SaveDataBuffer_c> buffers[2];
    // The block DeleteCloudSaveData writes as the cloud save: one header's size of zero bytes.
    u8 zeros[orm::kSaveHeaderSize] = {};
    orm::NetCallback<CloudState, orm::SetUserDataResult_s> setListener{this, &CloudState::OnSetUserData};
};

// File names and their company names at equal indices, refilled together by GetSaveDataFileCount.
struct SaveFileList {
    std::vector<std::string> files, companies;
};

std::unique_ptr<Descriptor> g_descriptor;
std::unique_ptr<CloudState> g_cloud;
SaveFileList g_files;

// Runs for each finished save, load or delete. A load keeps a reference to the delivered buffer,
// null when none came; any other kind drops a held load result, so End after a save pushes
// nothing. Results that arrive after release are ignored.
void OnSaveDataDone(const orm::SaveDataResultInfo_s* info, void*, orm::AtomicRefHolder<orm::SaveDataBuffer_c>* data,
                    orm::AtomicRefHolder<orm::SaveDataBuffer_c>*)
{
    if (!g_descriptor) return;
    g_descriptor->lastError = info->resultCode;
    g_descriptor->spaceRequired = info->platformValue;
    if (info->kind == orm::kSaveDataRequestLoad) g_descriptor->buffer = data ? data->Get() : nullptr;
    else g_descriptor->buffer.Reset();
}

// False without a manager; otherwise true while it works, cancels, or still has requests queued or
// results undelivered.
bool Busy()
{
    orm::SaveDataManager_c* m = orm::SaveDataManager_c::Get();
    return m && (m->IsBusy() || m->IsCancelling() || m->GetPendingRequestCount() > 0 || m->GetPendingResultCount() > 0);
}

// The single-file form of a company name, as the save-data manager names files.
std::string SaveFileName(const gmBindArgs& args)
{
    const char* name;
    if (!args.String(0, "company", name)) return std::string();
    const gmStringObject* s = args.Arg(0).GetStringObjectSafe();
    // The length comes from the string object rather than from a terminating zero, so the whole
    // name is passed; s is non-null because String has just accepted argument 0. An empty result
    // has already raised the script error, so callers only return GM_EXCEPTION.
    const std::string file = CompanyNameToFileName(std::string(name, size_t(s->GetLength())), false);
    if (file.empty()) args.Error("the company name gives no file name of 1 to %zu bytes", kMaxCompanyFileName);
    return file;
}

// Opens a call that needs the descriptor: declares args and d, and after release returns GM_OK
// with nothing pushed, so scripts see null rather than an error.
#define SAVE_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    if (!g_descriptor) return GM_OK;                  \
    Descriptor& d = *g_descriptor

int gmAutoFixedSaveGameSaveAsync(gmThread* thread)
{
    SAVE_CALL("AutoFixedSaveGameSaveAsync( data )");
    const gmVariable data = args.Arg(0);
    std::vector<u8> payload;
    // A RawBuffer is copied as is, an array goes through the per-element conversion, and any other
    // value saves nothing without an error.
    if (const RawBuffer* raw = StrongWrapper<RawBuffer>::FromVariable(args.Machine(), data)) {
        payload = raw->Bytes();
    } else if (gmUserArrayBase* array = gmGetUserArray(data)) {
        // One byte per element: an int as it is, a float or a vector's x cut
        // towards zero, anything else 0.
        payload.resize(size_t(array->GetSize()));
        for (i32 i = 0; i < array->GetSize(); ++i) {
            const gmVariable e = array->GetAt(i);
            i32 v = 0;
            if (e.IsInt()) v = e.m_int;
            else if (e.IsFloat()) v = orm::TruncateToInt(e.m_float);
            else if (e.m_type == GM_VEC3) {
                f32 x, y, z;
                e.GetVector(x, y, z);
                v = orm::TruncateToInt(x);
            }
            // The cast keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
            payload[size_t(i)] = u8(v);
        }
    } else {
        return GM_OK;
    }
    if (payload.size() > size_t(orm::kMaxSavePayloadSize))
        return args.Error("a save of %zu bytes is larger than %d", payload.size(), orm::kMaxSavePayloadSize);
    orm::SaveDataManager_c* manager = orm::SaveDataManager_c::Get();
    if (!manager) return GM_OK;
    // 32 reserved bytes of zeros, then the payload.
    orm::AtomicRefHolder<orm::SaveDataBuffer_c> buffer(
        new orm::SaveDataBuffer_c(payload.data(), i32(payload.size())));
    // Requests still waiting are cancelled before this one is queued, so older queued saves do not
    // run after the newest.
    manager->CancelPendingRequests();
    manager->RequestSave(d.params, buffer.Get());
    return GM_OK;
}

int gmAutoFixedSaveGameSaveInProgress(gmThread* thread)
{
    // Also counts a cloud delete awaiting its answer; LoadInProgress looks at the manager only.
    thread->PushInt(Busy() || (g_cloud && g_cloud->pending == kCloudPending) ? 1 : 0);
    return GM_OK;
}

int gmAutoFixedSaveGameLoadInProgress(gmThread* thread)
{
    thread->PushInt(Busy() ? 1 : 0);
    return GM_OK;
}

int gmAutoFixedSaveGameSaveLastError(gmThread* thread)
{
    // -1 after release as well as before any result.
    thread->PushInt(g_descriptor ? g_descriptor->lastError : -1);
    return GM_OK;
}

int gmAutoFixedSaveGameGetSpaceRequired(gmThread* thread)
{
    thread->PushInt(g_descriptor ? g_descriptor->spaceRequired : 0);
    return GM_OK;
}

int gmAutoFixedSaveGameSaveClearLastError(gmThread*)
{
    if (g_descriptor) g_descriptor->lastError = -1;
    return GM_OK;
}

int gmAutoFixedSaveGameLoadAsyncBegin(gmThread* thread)
{
    SAVE_CALL("AutoFixedSaveGameLoadAsyncBegin()");
    // An earlier load result is dropped first, so End after this Begin returns only what this load
    // delivers.
    d.buffer.Reset();
    if (orm::SaveDataManager_c* manager = orm::SaveDataManager_c::Get()) manager->RequestLoad(d.params, nullptr);
    return GM_OK;
}

int gmAutoFixedSaveGameLoadAsyncEnd(gmThread* thread)
{
    SAVE_CALL("AutoFixedSaveGameLoadAsyncEnd()");
    if (!d.buffer) return GM_OK;
    // Moving out empties d.buffer, so a second End for the same load pushes nothing.
    orm::AtomicRefHolder<orm::SaveDataBuffer_c> loaded = std::move(d.buffer);
    // A save under 32 bytes has no payload: nothing.
    if (loaded->GetSize() < orm::kSaveHeaderSize) return GM_OK;
    // Example: a 100-byte save gives a RawBuffer of the 68 bytes after the 32-byte header.
    common::StrongHandle<RawBuffer> out(
        new RawBuffer(loaded->GetData() + orm::kSaveHeaderSize, size_t(loaded->GetSize() - orm::kSaveHeaderSize)));
    StrongWrapper<RawBuffer>::Push(thread, out.Get());
    return GM_OK;
}

int gmReturnOne(gmThread* thread)
{
    thread->PushInt(1);
    return GM_OK;
}

int gmReturnZero(gmThread* thread)
{
    thread->PushInt(0);
    return GM_OK;
}

int gmNothing(gmThread*) { return GM_OK; }

int gmDeleteSaveGame(gmThread* thread)
{
    SAVE_CALL("DeleteSaveGame()");
    if (orm::SaveDataManager_c* manager = orm::SaveDataManager_c::Get()) manager->RequestDelete(d.params);
    return GM_OK;
}

int gmAutoFixedUseCloudSaveData(gmThread* thread)
{
    SAVE_CALL("AutoFixedUseCloudSaveData()");
    // Replaces any held load result and sets lastError to 0 as a successful load would; with no
    // cloud copy, End then pushes nothing.
    d.buffer = g_cloud ? g_cloud->buffers[1].Get() : nullptr;
    d.lastError = 0;
    return GM_OK;
}

int gmGetCloudSaveGameDateTime(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("GetCloudSaveGameDateTime( format )"));
    std::string format;
    if (const gmStringObject* s = args.Arg(0).GetStringObjectSafe()) {
        format.assign(s->GetString(), size_t(s->GetLength()));
    } else if (const GM_WString* w = GetWString(args.Machine(), args.Arg(0))) {
        format = w->ToUtf8();
    } else {
        return args.Error("Expecting param 0 (format) as string or WString");
    }
    // Nothing fills the cloud copy yet: without one the text is empty.
    std::string text;
    // The packed date is the 8 bytes at offset 24 of the header, read in host byte order; a copy
    // shorter than the header also gives the empty text.
    const orm::SaveDataBuffer_c* first = g_cloud ? g_cloud->buffers[0].Get() : nullptr;
    if (first && first->GetSize() >= orm::kSaveHeaderSize) {
        u64 packed = 0;
        std::memcpy(&packed, first->GetData() + 24, 8);
        text = FormatCloudSaveDateTime(format, packed);
    }
    thread->PushNewString(text.data(), i32(text.size()));
    return GM_OK;
}

// Overwrites the player's cloud save (user data 1) with the zero block. A
// request nobody can take (no online services, no local player, no cloud
// storage, or a refused write) ends at once with -1, so that the save never
// reads as in progress for ever.
int gmDeleteCloudSaveData(gmThread*)
{
    if (!g_cloud) return GM_OK;
    CloudState& cloud = *g_cloud;
    // Set before the request, since OnSetUserData drops every answer unless this word holds
    // kCloudPending and the user id matches.
    cloud.pending = kCloudPending;
    orm::NetServices_c* services = orm::NetServices_c::GetInstance();
    cloud.userId = services ? services->GetInitialUserId() : -1;
    orm::LocalPlayer_c* player = services ? services->FindLocalPlayer(cloud.userId) : nullptr;
    orm::CloudStorage_c* storage = player ? player->GetCloudStorage() : nullptr;
    if (!storage || !storage->SetUserData(1, cloud.zeros, i32(sizeof cloud.zeros), 0, nullptr)) cloud.pending = -1;
    return GM_OK;
}

int gmGetSaveDataFileCount(gmThread* thread)
{
    // Both lists are cleared first, so without a manager the count is 0 and every index is out of
    // range.
    g_files.files.clear();
    g_files.companies.clear();
    orm::Array<orm::String_c> names;
    if (orm::SaveDataManager_c* manager = orm::SaveDataManager_c::Get())
        manager->ListSaveFiles(kSaveFolderName, &names);
    for (i32 i = 0; i < names.Size(); ++i) {
        const std::string file = names[i].CStr();
        g_files.files.push_back(file);
        // Each company name is derived in the same pass, keeping the two lists index-aligned.
        g_files.companies.push_back(CompanyNameFromFileName(file, false));
    }
    thread->PushInt(i32(g_files.files.size()));
    return GM_OK;
}

const std::string* ListArg(const gmBindArgs& args, const std::vector<std::string>& list)
{
    i32 index;
    if (!args.Int(0, "index", index)) return nullptr;
    // An index equal to the count is already outside: with 3 files only 0 to 2 are valid.
    if (index < 0 || size_t(index) >= list.size()) {
        args.Error("index %d outside the %zu listed save files", index, list.size());
        return nullptr;
    }
    return &list[size_t(index)];
}

int gmGetSaveDataFilename(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("GetSaveDataFilename( index )"));
    const std::string* s = ListArg(args, g_files.files);
    if (!s) return GM_EXCEPTION;
    thread->PushNewString(s->data(), i32(s->size()));
    return GM_OK;
}

int gmGetSaveDataCompanyName(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("GetSaveDataCompanyName( index )"));
    const std::string* s = ListArg(args, g_files.companies);
    if (!s) return GM_EXCEPTION;
    thread->PushNewString(s->data(), i32(s->size()));
    return GM_OK;
}

int gmSetCurrentSaveDataFilename(gmThread* thread)
{
    SAVE_CALL("SetCurrentSaveDataFilename( company )");
    const std::string file = SaveFileName(args);
    if (file.empty()) return GM_EXCEPTION;
    // Later saves, loads and deletes use this name; the folder set at registration stays.
    d.params.SetFileName(file.c_str());
    return GM_OK;
}

int gmConvertSaveDataFilename(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("ConvertSaveDataFilename( company )"));
    const std::string file = SaveFileName(args);
    if (file.empty()) return GM_EXCEPTION;
    thread->PushNewString(file.data(), i32(file.size()));
    return GM_OK;
}

#undef SAVE_CALL

}  // namespace

std::string FormatCloudSaveDateTime(const std::string& format, u64 packed)
{
    // Fields come from fixed bit ranges: year bits 36 to 51, month 32 to 35, day 27 to 31, hour 22
    // to 26, minute 16 to 21, second 10 to 15; the lowest ten bits are not read.
    const u32 year = u32(packed >> 36) & 0xFFFF, month = u32(packed >> 32) & 0xF, day = u32(packed >> 27) & 0x1F,
              hour = u32(packed >> 22) & 0x1F, minute = u32(packed >> 16) & 0x3F, second = u32(packed >> 10) & 0x3F;
    // Eight bytes suffice: the year is at most 65535, five digits, and each other field fits in
    // two.
    char texts[6][8];
    std::snprintf(texts[0], 8, "%02u", day);
    std::snprintf(texts[1], 8, "%02u", month);
    std::snprintf(texts[2], 8, "%u", year);
    std::snprintf(texts[3], 8, "%02u", hour);
    std::snprintf(texts[4], 8, "%02u", minute);
    std::snprintf(texts[5], 8, "%02u", second);
    std::string out;
    int next = 0;
    // Each %s takes the next of day, month, year, hour, minute, second; a seventh adds nothing,
    // and a % before any other character, or at the end, is copied. Example: "%s.%s.%s" with day
    // 7, month 9, year 123 gives "07.09.123".
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < 6) out += texts[next++];
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

void RegisterAutoFixedSaveGameLib(gmMachine* machine)
{
    // The descriptor exists before the functions are registered, so SAVE_CALL finds it on the
    // first script call.
    g_descriptor = std::make_unique<Descriptor>();
    g_descriptor->params.SetFileName(orm::kSaveGameTitle);
    g_descriptor->params.SetFolderName(kSaveFolderName);
    g_descriptor->params.compressionLevel = 4;
    g_descriptor->params.callback = &OnSaveDataDone;
    g_descriptor->params.userData = nullptr;
    // Its listener stays registered until ReleaseAutoFixedSaveGame resets it.
    g_cloud = std::make_unique<CloudState>();
    // Temporary files of saves whose process died (a crash while saving) go
    // at start-up, before the game saves again.
    const std::string saveFolder = orm::GetSaveFolderPath(kSaveFolderName);
    if (!saveFolder.empty()) orm::RemoveLeftoverTemporaries(saveFolder);
    static const gmFunctionEntry kFunctions[] = {
        {"AutoFixedSaveGameSaveAsync", &gmAutoFixedSaveGameSaveAsync, nullptr},
        {"AutoFixedSaveGameSaveInProgress", &gmAutoFixedSaveGameSaveInProgress, nullptr},
        {"AutoFixedSaveGameSaveLastError", &gmAutoFixedSaveGameSaveLastError, nullptr},
        {"AutoFixedSaveGameGetSpaceRequired", &gmAutoFixedSaveGameGetSpaceRequired, nullptr},
        {"AutoFixedSaveGameSaveClearLastError", &gmAutoFixedSaveGameSaveClearLastError, nullptr},
        {"AutoFixedSaveGameLoadAsyncBegin", &gmAutoFixedSaveGameLoadAsyncBegin, nullptr},
        {"AutoFixedSaveGameLoadAsyncEnd", &gmAutoFixedSaveGameLoadAsyncEnd, nullptr},
        {"AutoFixedSaveGameLoadInProgress", &gmAutoFixedSaveGameLoadInProgress, nullptr},
        {"AutoFixedSaveGameValidUser", &gmReturnOne, nullptr},
        {"UploadLastSaveToCloud", &gmNothing, nullptr},
        {"DeleteCloudSaveData", &gmDeleteCloudSaveData, nullptr},
        {"DeleteSaveGame", &gmDeleteSaveGame, nullptr},
        {"AutoFixedUseCloudSaveData", &gmAutoFixedUseCloudSaveData, nullptr},
        {"AutoFixedCompareLoadedSaveData", &gmNothing, nullptr},
        {"GetCloudSaveGameDateTime", &gmGetCloudSaveGameDateTime, nullptr},
        {"GetSystemSaveGameDateTime", &gmNothing, nullptr},
        {"CanUploadCloudSaveData", &gmReturnZero, nullptr},
        {"GetSaveDataFileCount", &gmGetSaveDataFileCount, nullptr},
        {"GetSaveDataFilename", &gmGetSaveDataFilename, nullptr},
        {"GetSaveDataCompanyName", &gmGetSaveDataCompanyName, nullptr},
        {"SetCurrentSaveDataFilename", &gmSetCurrentSaveDataFilename, nullptr},
        {"ConvertSaveDataFilename", &gmConvertSaveDataFilename, nullptr},
    };
    // The count comes from the array itself, so adding a row needs no other change.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
}

void ReleaseAutoFixedSaveGame()
{
    // After this, SAVE_CALL functions do nothing, LastError answers -1, and results still arriving
    // in OnSaveDataDone are ignored; resetting g_cloud also destroys its listener.
    g_descriptor.reset();
    g_cloud.reset();
    g_files = SaveFileList();
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

// The company argument text shared by the two rows that take a company name.
#define SAVE_COMPANY_ARG "company: string -- the company name (spaces become \"_\" in the file name)"
// Reference rows for the functions registered above, under the same table name "K".
const gmDocRow kAutoFixedSaveDocs[] = {
    {"AutoFixedSaveGameSaveAsync",
     "data: RawBuffer or array -- the bytes to save (an array gives one byte per element: ints as they are, floats "
     "and a vector's x truncated, anything else 0)",
     "nothing",
     "Queues a save of the bytes to the current save file, cancelling requests still waiting; "
     "`AutoFixedSaveGameSaveInProgress` tells when it is done and `AutoFixedSaveGameSaveLastError` how it ended. "
     "Data of another kind saves nothing; more than 128 MiB is an error and the call fails."},
    {"AutoFixedSaveGameSaveInProgress", "", "int -- 1 or 0",
     "Whether a save, load or delete (or a cloud delete) is still running or waiting."},
    {"AutoFixedSaveGameSaveLastError", "", "int -- 0 success, -1 none yet, else the save system's error code",
     "How the last save, load or delete ended."},
    {"AutoFixedSaveGameGetSpaceRequired", "", "int -- as the save system reports it (0 when none)",
     "The space the last save lacked, as its result reported."},
    {"AutoFixedSaveGameSaveClearLastError", "", "nothing", "Sets the last error back to -1 (none)."},
    {"AutoFixedSaveGameLoadAsyncBegin", "", "nothing",
     "Drops a load result still held and queues a load of the current save file; "
     "`AutoFixedSaveGameLoadAsyncEnd` takes the bytes when `AutoFixedSaveGameLoadInProgress` is 0."},
    {"AutoFixedSaveGameLoadAsyncEnd", "", "RawBuffer or null -- the saved bytes",
     "Takes the bytes of the finished load (once); null when none arrived or the file held no data."},
    {"AutoFixedSaveGameLoadInProgress", "", "int -- 1 or 0", "Whether a save, load or delete is still running or waiting."},
    {"AutoFixedSaveGameValidUser", "", "int -- always 1", "Whether a user can save: always here."},
    {"UploadLastSaveToCloud", "", "nothing", "Does nothing on this platform."},
    {"DeleteCloudSaveData", "", "nothing",
     "Overwrites the player's cloud save with an empty block; `AutoFixedSaveGameSaveInProgress` is 1 until the "
     "answer comes. Without online services, a player or cloud storage it ends at once."},
    {"DeleteSaveGame", "", "nothing", "Queues a delete of the current save file."},
    {"AutoFixedUseCloudSaveData", "", "nothing",
     "Makes the cloud copy the load result that `AutoFixedSaveGameLoadAsyncEnd` takes (none while no cloud copy has "
     "arrived) and sets the last error to 0."},
    {"AutoFixedCompareLoadedSaveData", "", "nothing", "Does nothing on this platform."},
    {"GetCloudSaveGameDateTime",
     "format: string or WString -- a text whose %s take day, month, year, hour, minute and second in turn, %% a %",
     "string -- empty without a cloud copy",
     "The date and time of the cloud copy, formatted (two digits each but the year). A format of another kind is an "
     "error and the call fails."},
    {"GetSystemSaveGameDateTime", "format: any (ignored) -- not read", "null", "Answers nothing on this platform."},
    {"CanUploadCloudSaveData", "", "int -- always 0", "Whether a save can go to the cloud: never here."},
    {"GetSaveDataFileCount", "", "int -- files",
     "Lists the save files of the game's save folder anew and answers how many there are."},
    {"GetSaveDataFilename", "index: int -- 0 to the count - 1", "string",
     "The file name of a listed save file. An index outside the list, or one that is no int, is an error and the "
     "call fails."},
    {"GetSaveDataCompanyName", "index: int -- 0 to the count - 1", "string -- the file name with \"_\" as spaces",
     "The company name of a listed save file. An index outside the list, or one that is no int, is an error and "
     "the call fails."},
    {"SetCurrentSaveDataFilename", SAVE_COMPANY_ARG, "nothing",
     "Makes the company's file the one that later saves, loads and deletes use. A name that gives no file name of "
     "1 to 255 bytes, or one that is no string, is an error and the call fails."},
    {"ConvertSaveDataFilename", SAVE_COMPANY_ARG, "string -- the file name",
     "The save file name of a company name. A name that gives no file name of 1 to 255 bytes, or one that is no "
     "string, is an error and the call fails."},
};
#undef SAVE_COMPANY_ARG
GM_DOC_TABLE("K", kAutoFixedSaveDocs);
