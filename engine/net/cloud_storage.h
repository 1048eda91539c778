// Cloud data and user variables. Two program-wide registries name them: a
// cloud-data id's name is the file name in the store's remote storage, a
// variable id's name the statistic's name. Each local player of the store back
// end owns a cloud-storage object (the LAN back end has none) that writes,
// shares, reads and deletes the player's files, fetches files other players
// shared, and sets and reads user variables. Outcomes go out as results 10-13;
// a success code is 1, a failure the store's result code negated.
#pragma once
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/core/types.h"
#include "engine/net/net_results.h"
#include "engine/net/net_user_id.h"

namespace orm {

// Registries. Register keeps what is there: an id keeps its name, a name its
// id. Unregistering an id removes its name too.
void RegisterCloudData(u32 id, const char* name);
void RegisterCloudVariable(u32 id, const char* name);
void UnregisterCloudData(u32 id);
// Empties the cloud-data registry (the variable registry stays).
void ClearRegisteredCloudData();
// Get-or-add: an unknown id is added with an empty name and yields "".
String_c GetCloudDataName(u32 id);
String_c GetCloudVariableName(u32 id);
// The id of a name, or -1.
i32 FindCloudDataId(const char* name);
i32 FindCloudVariableId(const char* name);
// Empties both registries (the net services' shutdown, tests).
void ClearCloudRegistries();

// A cloud file found by enumeration: the registered id of its name (-1 when not
// registered), its name and size.
struct CloudDataStatus_s {
    i32 id = -1;
    String_c name;
    i32 size = 0;
};

class CloudStorage_c {
public:
    CloudStorage_c() = default;
    CloudStorage_c(const CloudStorage_c&) = delete;
    CloudStorage_c& operator=(const CloudStorage_c&) = delete;
    virtual ~CloudStorage_c() = default;

    // The trailing arguments are the script's optional texts; the store back
    // end does not use them.
    virtual bool SetUserData(i32 id, const u8* data, i32 size, i32, const char* text) = 0;
    virtual bool GetUserData(i32 id, const NetUserId_s* user, const char* text) = 0;
    virtual bool DeleteUserData(i32, i32, const char*) { return true; }
    virtual bool UploadUserVariables(const Array<UserVariable_s>& values, i32, i32) = 0;
    virtual bool RequestUserVariables(const Array<i32>& ids, const NetUserId_s* user, i32) = 0;
    virtual i32 IncUserVariable(i32 id, i32 delta, i32, i32) = 0;
    virtual i32 IncUserVariableByName(const char* name, i32 delta, i32, i32) = 0;
    virtual bool IsBusyVariables() { return false; }
    virtual bool IsBusyData() { return false; }
    virtual bool StoreUserVariables() = 0;
    virtual void EnumerateFiles() {}
    virtual void SetUploadEnabled(bool) {}
    virtual bool IsUploadEnabled() { return true; }

    i32 GetUserId() const { return m_userId; }
    const Array<CloudDataStatus_s>& GetFileStatuses() const { return m_fileStatuses; }

protected:
    i32 m_userId = -1;
    Array<CloudDataStatus_s> m_fileStatuses;
};

}  // namespace orm
