// The store back end's cloud storage: files in the store's remote storage,
// shared so that other players can fetch them through the content handle a
// leaderboard entry carries, and user variables as the store's statistics.
// Two program-wide busy flags let one file transfer and one statistics
// transfer run at a time.
#pragma once
#include <vector>

#include "engine/core/hash_map.h"
#include "engine/net/cloud_storage.h"
#include "engine/net/steam_callback.h"
#include "lib/store/steam_api.h"

namespace orm {

class SteamCloudStorage_c final : public CloudStorage_c {
public:
    explicit SteamCloudStorage_c(i32 userId);
    ~SteamCloudStorage_c() override;

    bool SetUserData(i32 id, const u8* data, i32 size, i32, const char*) override;
    bool GetUserData(i32 id, const NetUserId_s* user, const char*) override;
    bool DeleteUserData(i32 id, i32, const char*) override;
    bool UploadUserVariables(const Array<UserVariable_s>& values, i32, i32) override;
    bool RequestUserVariables(const Array<i32>& ids, const NetUserId_s* user, i32) override;
    i32 IncUserVariable(i32 id, i32 delta, i32, i32) override;
    i32 IncUserVariableByName(const char* name, i32 delta, i32, i32) override;
    bool IsBusyVariables() override { return s_variablesBusy != 0; }
    bool IsBusyData() override { return s_dataBusy != 0; }
    bool StoreUserVariables() override;
    void EnumerateFiles() override;
    void SetUploadEnabled(bool enabled) override { m_uploadEnabled = enabled ? 1 : 0; }
    bool IsUploadEnabled() override { return m_uploadEnabled != 0; }

    // This player's shared-file handle of a cloud-data id, or null.
    u64* GetSharedHandle(i32 id) { return m_sharedHandles.Find(static_cast<u32>(id)); }
    // Content handles seen on downloaded leaderboard entries.
    void ForgetUserHandles() { m_userHandles.Clear(); }
    void RememberUserHandle(u64 user, u64 handle) { m_userHandles.Insert(user, handle); }

    static void ResetBusy() { s_variablesBusy = s_dataBusy = 0; }

private:
    void OnShared(RemoteStorageFileShareResult_t* result, bool ioFailure, SteamAPICall_t call);
    void OnDownloaded(RemoteStorageDownloadUGCResult_t* result, bool ioFailure, SteamAPICall_t call);
    void OnStatsStored(UserStatsStored_t* result);
    void OnStatsReceived(UserStatsReceived_t* result, bool ioFailure, SteamAPICall_t call);
    void ReportData(i32 code, const u8* data, i32 size);

    Array<i32> m_requestedVariables;
    std::vector<u8> m_dataBuffer;
    i32 m_pendingShareId = -1;
    HashMap<u32, u64> m_sharedHandles;
    HashMap<u64, u64> m_userHandles;
    u8 m_uploadEnabled = 1;
    CCallback<SteamCloudStorage_c, UserStatsStored_t> m_statsStoredCallback;
    SteamCallback<SteamCloudStorage_c, UserStatsReceived_t> m_statsReceivedCall;
    SteamCallback<SteamCloudStorage_c, RemoteStorageDownloadUGCResult_t> m_downloadCall;
    SteamCallback<SteamCloudStorage_c, RemoteStorageFileShareResult_t> m_shareCall;

    static u8 s_variablesBusy;
    static u8 s_dataBusy;
};

}  // namespace orm
