/*
 * Backs the cloud user-data and user-variable calls with the store's remote storage and user
 * stats. Each outcome is reported through NetCallbackBase::Broadcast under the owning user id,
 * with 1 for success and a negated EResult otherwise. Each asynchronous request sets a static busy
 * flag, one for data and one for variables, so every instance shares them. While a flag is set,
 * new requests of that kind return false, and the completion handler clears it. Handles from
 * shares are kept per data id, and another user's data can only be downloaded through a handle
 * already in m_userHandles.
 */
#include "engine/net/steam_cloud_storage.h"

#include "engine/net/net_callback.h"

namespace orm {

// Static, so at most one request of each kind is in flight across all instances.
u8 SteamCloudStorage_c::s_variablesBusy = 0;
u8 SteamCloudStorage_c::s_dataBusy = 0;

namespace {

// Whether a statistics event belongs to this application: its low 24 bits are
// the application id, the rest 0.
bool IsThisGame(uint64 gameId) {
    ISteamUtils* utils = SteamUtils();
    return utils && (gameId & 0xFFFFFFull) == (utils->GetAppID() & 0xFFFFFFu) && (gameId >> 24) == 0;
}

// k_EResultFail gives −2, and OK gives 1.
i32 CodeOf(EResult result) { return result == k_EResultOK ? 1 : -static_cast<i32>(result); }

void BroadcastSetResult(i32 resultId, i32 userId, i32 code) {
    SetUserVariablesResult_s r{userId, code};
    NetCallbackBase::Broadcast(resultId, &r);
}

}  // namespace

SteamCloudStorage_c::SteamCloudStorage_c(i32 userId)
    : m_statsStoredCallback(this, &SteamCloudStorage_c::OnStatsStored) {
    m_userId = userId;
}

// The call results unregister themselves with their members.
SteamCloudStorage_c::~SteamCloudStorage_c() = default;

void SteamCloudStorage_c::ReportData(i32 code, const u8* data, i32 size) {
    GetUserDataResult_s r{m_userId, code, data, data ? size : 0};
    NetCallbackBase::Broadcast(kNetResultGetUserData, &r);
}

bool SteamCloudStorage_c::SetUserData(i32 id, const u8* data, i32 size, i32, const char*) {
    // Only busy or disabled uploads return false. Once accepted, even an immediate failure is
    // reported by broadcast.
    if (!m_uploadEnabled || s_dataBusy) return false;
    s_dataBusy = 1;
    m_pendingShareId = id;
    const String_c name = GetCloudDataName(static_cast<u32>(id));
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    SteamAPICall_t call = k_uAPICallInvalid;
    // A file that could not be written is not shared: the failure is reported
    // as such rather than as the share of an older file.
    if (storage && storage->FileWrite(name.CStr(), data, size)) call = storage->FileShare(name.CStr());
    if (call == k_uAPICallInvalid) {
        s_dataBusy = 0;
        m_pendingShareId = -1;
        BroadcastSetResult(kNetResultSetUserData, m_userId, -static_cast<i32>(k_EResultFail));
        return true;
    }
    m_shareCall.Set(call, this, &SteamCloudStorage_c::OnShared);
    return true;
}

void SteamCloudStorage_c::OnShared(RemoteStorageFileShareResult_t* result, bool ioFailure, SteamAPICall_t) {
    s_dataBusy = 0;
    const i32 code = ioFailure ? -static_cast<i32>(k_EResultFail) : CodeOf(result->m_eResult);
    // The share handle is recorded under the id only on success.
    if (code == 1) m_sharedHandles[static_cast<u32>(m_pendingShareId)] = result->m_hFile;
    m_pendingShareId = -1;
    BroadcastSetResult(kNetResultSetUserData, m_userId, code);
}

bool SteamCloudStorage_c::GetUserData(i32 id, const NetUserId_s* user, const char*) {
    if (s_dataBusy) return false;
    ISteamUser* self = SteamUser();
    const NetUserId_s own = NetUserId_s::FromStoreId(self ? self->GetSteamID().ConvertToUint64() : 0);
    // The caller's own data is read locally and reported at once, without setting the busy flag.
    if (!user || *user == own) {
        const String_c name = GetCloudDataName(static_cast<u32>(id));
        ISteamRemoteStorage* storage = SteamRemoteStorage();
        const i32 size = storage ? storage->GetFileSize(name.CStr()) : 0;
        if (size > 0 && storage->FileExists(name.CStr())) {
            m_dataBuffer.resize(static_cast<size_t>(size));
            const i32 read = storage->FileRead(name.CStr(), m_dataBuffer.data(), size);
            // The buffer is shrunk to what was actually read, or to nothing on a failed read.
            m_dataBuffer.resize(static_cast<size_t>(read > 0 ? read : 0));
            if (read > 0) {
                ReportData(1, m_dataBuffer.data(), read);
                return true;
            }
        }
        ReportData(-9, nullptr, 0);
        return true;
    }
    // Another user's data needs a handle already known for that user's store id; otherwise −8 is
    // reported.
    const u64* handle = user->type == kNetUserIdStore ? m_userHandles.Find(user->GetStoreId()) : nullptr;
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    if (!handle || !storage) {
        ReportData(-8, nullptr, 0);
        return true;
    }
    m_dataBuffer.clear();
    m_downloadCall.Set(storage->UGCDownload(*handle, 0), this, &SteamCloudStorage_c::OnDownloaded);
    s_dataBusy = 1;
    return true;
}

void SteamCloudStorage_c::OnDownloaded(RemoteStorageDownloadUGCResult_t* result, bool ioFailure, SteamAPICall_t) {
    s_dataBusy = 0;
    ISteamUtils* utils = SteamUtils();
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    // A result for another application or with a negative size is treated as a failure.
    if (result->m_eResult == k_EResultOK && !ioFailure && utils && storage && result->m_nAppID == utils->GetAppID() &&
        result->m_nSizeInBytes >= 0) {
        m_dataBuffer.resize(static_cast<size_t>(result->m_nSizeInBytes));
        const i32 read = storage->UGCRead(result->m_hFile, m_dataBuffer.data(), result->m_nSizeInBytes, 0,
                                          k_EUGCRead_ContinueReadingUntilFinished);
        m_dataBuffer.resize(static_cast<size_t>(read > 0 ? read : 0));
        // An empty read still reports success, with null data and size 0.
        ReportData(1, m_dataBuffer.empty() ? nullptr : m_dataBuffer.data(), static_cast<i32>(m_dataBuffer.size()));
        return;
    }
    // An I/O failure the store calls OK is -1.
    ReportData(result->m_eResult == k_EResultOK ? -1 : -static_cast<i32>(result->m_eResult), nullptr, 0);
}

bool SteamCloudStorage_c::DeleteUserData(i32 id, i32, const char*) {
    if (s_dataBusy) return false;
    if (ISteamRemoteStorage* storage = SteamRemoteStorage())
        storage->FileDelete(GetCloudDataName(static_cast<u32>(id)).CStr());
    // The file and its shared handle are both dropped, and no result is broadcast.
    m_sharedHandles.Erase(static_cast<u32>(id));
    return true;
}

bool SteamCloudStorage_c::UploadUserVariables(const Array<UserVariable_s>& values, i32, i32) {
    if (s_variablesBusy) return false;
    ISteamUserStats* stats = SteamUserStats();
    if (!stats) return false;
    s_variablesBusy = 1;
    for (i32 i = 0; i < values.Size(); ++i)
        stats->SetStat(GetCloudVariableName(static_cast<u32>(values[i].id)).CStr(), static_cast<int32>(values[i].value));
    // Nothing will answer a store that was not started.
    if (!stats->StoreStats()) {
        s_variablesBusy = 0;
        return false;
    }
    return true;
}

void SteamCloudStorage_c::OnStatsStored(UserStatsStored_t* result) {
    // An event for another game leaves the busy flag set.
    if (!IsThisGame(result->m_nGameID)) return;
    s_variablesBusy = 0;
    BroadcastSetResult(kNetResultSetUserVariables, m_userId, CodeOf(result->m_eResult));
}

bool SteamCloudStorage_c::RequestUserVariables(const Array<i32>& ids, const NetUserId_s* user, i32) {
    if (s_variablesBusy) return false;
    s_variablesBusy = 1;
    // When m_requestedVariables itself is passed, the copy is skipped, because clearing it first
    // would empty the source.
    if (&ids != &m_requestedVariables) {
        m_requestedVariables.Clear();
        for (i32 i = 0; i < ids.Size(); ++i) m_requestedVariables.PushBack(ids[i]);
    }
    ISteamUser* self = SteamUser();
    const NetUserId_s target =
        user ? *user : NetUserId_s::FromStoreId(self ? self->GetSteamID().ConvertToUint64() : 0);
    ISteamUserStats* stats = SteamUserStats();
    // A non-store target or missing stats ends the request without any broadcast.
    if (target.type != kNetUserIdStore || !stats) {
        s_variablesBusy = 0;
        return true;
    }
    m_statsReceivedCall.Set(stats->RequestUserStats(CSteamID(target.GetStoreId())), this,
                            &SteamCloudStorage_c::OnStatsReceived);
    return true;
}

void SteamCloudStorage_c::OnStatsReceived(UserStatsReceived_t* result, bool ioFailure, SteamAPICall_t) {
    // On I/O failure the result's game id is not checked before reporting.
    if (!ioFailure && !IsThisGame(result->m_nGameID)) return;
    s_variablesBusy = 0;
    GetUserVariablesResult_s r;
    r.userId = m_userId;
    r.result = ioFailure ? -static_cast<i32>(k_EResultFail) : CodeOf(result->m_eResult);
    ISteamUserStats* stats = SteamUserStats();
    if (r.result == 1 && stats) {
        for (i32 i = 0; i < m_requestedVariables.Size(); ++i) {
            int32 value = 0;
            // If GetUserStat fails, the value stays 0.
            stats->GetUserStat(result->m_steamIDUser,
                               GetCloudVariableName(static_cast<u32>(m_requestedVariables[i])).CStr(), &value);
            r.values.PushBack(UserVariable_s{m_requestedVariables[i], value});
        }
    }
    NetCallbackBase::Broadcast(kNetResultGetUserVariables, &r);
}

i32 SteamCloudStorage_c::IncUserVariable(i32 id, i32 delta, i32, i32) {
    return IncUserVariableByName(GetCloudVariableName(static_cast<u32>(id)).CStr(), delta, 0, 0);
}

i32 SteamCloudStorage_c::IncUserVariableByName(const char* name, i32 delta, i32, i32) {
    ISteamUserStats* stats = SteamUserStats();
    int32 value = 0;
    if (stats) stats->GetStat(name, &value);
    // The addition is done unsigned so it wraps: 2147483647 + 1 gives −2147483648.
    const i32 sum = static_cast<i32>(static_cast<u32>(value) + static_cast<u32>(delta));
    // The sum is only set locally; it reaches the store when StoreStats runs.
    if (stats) stats->SetStat(name, sum);
    return sum;
}

bool SteamCloudStorage_c::StoreUserVariables() {
    ISteamUserStats* stats = SteamUserStats();
    return stats && stats->StoreStats();
}

void SteamCloudStorage_c::EnumerateFiles() {
    m_fileStatuses.Clear();
    ISteamRemoteStorage* storage = SteamRemoteStorage();
    if (!storage) return;
    const i32 count = storage->GetFileCount();
    for (i32 i = 0; i < count; ++i) {
        int32 size = 0;
        const char* name = storage->GetFileNameAndSize(i, &size);
        CloudDataStatus_s& s = m_fileStatuses.EmplaceBack();
        // Each file's id is looked up from its name, and its size comes straight from storage.
        s.id = FindCloudDataId(name);
        s.name = name;
        s.size = size;
    }
}

}  // namespace orm
