// Result ids and the records broadcast with them (engine/net/net_callback.h).
// Records begin with the local user id; a result of 0 is success and -1 failure
// unless a record says otherwise.
#pragma once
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

// Cloud results: 1 success, otherwise the store's result code negated.
struct SetUserVariablesResult_s {
    i32 userId;
    i32 result;
};
using SetUserDataResult_s = SetUserVariablesResult_s;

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

constexpr u32 kNetErrorAlreadyInSession = 0x80770006u;

struct InviteReadyResult_s {
    i32 userId;
    u32 error;  // 0 or kNetErrorAlreadyInSession
};

struct SessionErrorResult_s {
    i32 userId;
    i32 error;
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
