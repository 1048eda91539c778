// Result ids and the records broadcast with them (engine/net/net_callback.h).
// Records begin with the local user id; a result of 0 is success and -1 failure
// unless a record says otherwise.
#pragma once
#include "engine/core/array.h"
#include "engine/core/types.h"
#include "engine/net/net_user_id.h"

namespace orm {

enum NetResultId_e : i32 {
    kNetResultUserStateChanged = 1,
    kNetResultCreateSession = 2,
    kNetResultJoinedSession = 4,
    kNetResultLeaveSession = 5,
    kNetResultSearchedSessions = 6,
    kNetResultFriendsUpdated = 7,
    kNetResultLeaderboard = 8,
    kNetResultLeaderboardUpload = 9,
    kNetResultSetUserVariables = 10,
    kNetResultGetUserVariables = 11,
    kNetResultSetUserData = 12,
    kNetResultGetUserData = 13,
    kNetResultSendSessionMessage = 17,
    kNetResultInviteReady = 18,
    kNetResultSessionError = 21,
    kNetResultSessionMemberStateChanged = 22,
    kNetResultRemovedFromSession = 23,
    kNetResultSystemSuspended = 24,
};

// User states (the script's g_NET_STATE_* constants).
enum NetUserState_e : i32 {
    kNetStateCreated = 1,
    kNetStateDestroyed = 2,
    kNetStateLoggedIn = 3,
    kNetStateLoggedOut = 4,
};

struct UserStateChangedResult_s {
    i32 userId;
    i32 state;
};

// {user id, result}: creating, joining, leaving and searching sessions.
struct SessionResult_s {
    i32 userId;
    i32 result;
};
using CreateSessionResult_s = SessionResult_s;
using JoinedSessionResult_s = SessionResult_s;
using LeaveSessionResult_s = SessionResult_s;
using SearchedSessionsResult_s = SessionResult_s;
// Result 0: a kick message removed this user; -1: sending a kick failed.
using RemovedFromSessionResult_s = SessionResult_s;

struct FriendsUpdatedResult_s {
    i32 userId;
    i32 value;
};

// One leaderboard score: the unit of upload and download.
struct LeaderboardEntry_s {
    static constexpr i32 kMaxDetails = 8;
    char name[64] = {};  // NUL-terminated, at most 63 characters
    i32 globalRank = 0;
    i32 score = 0;
    i32 detailCount = 0;
    i32 details[kMaxDetails] = {};
    NetUserId_s user;              // a store id on download; empty on upload
    i32 attachedCloudDataId = -1;  // on upload: the shared cloud file to attach
};

// Result 9. code: 0 success, -1 I/O failure, -2 refused by the store, -3
// attaching the cloud file failed; newGlobalRank is -1 when the score stayed.
struct LeaderboardUploadResult_s {
    i32 userId = 0;
    i32 code = 0;
    u8 scoreUnchanged = 0;
    i32 newGlobalRank = -1;
};

// Result 8. code: 0 success, -1 I/O failure, -2 nothing found; entryCount -1
// on failure. The status word's low byte says delivered, its second byte
// empty.
struct LeaderboardResult_s {
    static constexpr u32 kDelivered = 1;
    static constexpr u32 kEmpty = 256;
    i32 userId = 0;
    i32 code = 0;
    i32 entryCount = 0;
    u32 status = 0;
    Array<LeaderboardEntry_s> entries;

    bool IsDelivered() const { return (status & 0xFF) != 0; }
    bool IsEmpty() const { return (status & 0xFF00) != 0; }
};

// Cloud results: 1 success, otherwise the store's result code negated.
struct SetUserVariablesResult_s {
    i32 userId;
    i32 result;
};
using SetUserDataResult_s = SetUserVariablesResult_s;

struct UserVariable_s {
    i32 id = 0;
    i64 value = 0;
};

// Result 11: the values in the order their ids were asked for.
struct GetUserVariablesResult_s {
    i32 userId = 0;
    i32 result = 0;
    Array<UserVariable_s> values;
};

struct GetUserDataResult_s {
    i32 userId;
    i32 result;
    const void* data;  // null when none
    i32 size;
};

struct SendSessionMessageResult_s {
    u16 messageNumber;
    i32 result;
};

// Session errors (the script's g_NET_ERROR_* constants).
constexpr u32 kNetErrorCommunication = 0x80770001u;
constexpr u32 kNetErrorAlreadyInSession = 0x80770006u;

struct InviteReadyResult_s {
    i32 userId;
    u32 error;  // 0 or kNetErrorAlreadyInSession
};

struct SessionErrorResult_s {
    i32 userId;
    i32 error;  // a kNetError* code
};

enum NetMemberState_e : i32 { kNetMemberLeft = 0, kNetMemberJoined = 1 };

struct SessionMemberStateChanged_s {
    i32 userId;
    NetUserId_s member;
    i32 state;
};

struct SystemSuspendedResult_s {
    u8 suspended;
};

}  // namespace orm
