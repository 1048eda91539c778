/*
 * Carries out the LAN local player's session calls without any store behind them. Each create or
 * join marks the player as in session and broadcasts its result at once with result 0, and a
 * search reports success at once. Leaving clears the member list. Create and searched joins also
 * pass this player's id to the net services as the session user.
 */
#include "engine/net/orm_local_player.h"

#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"

namespace orm {
namespace {

// Broadcasts a SessionResult_s that holds the user and the result to the callbacks of resultId.
// The record is a local, so it exists only for the duration of the call.
void Post(i32 resultId, i32 userId, i32 result) {
    const SessionResult_s record{userId, result};
    NetCallbackBase::Broadcast(resultId, &record);
}

// Does nothing when no net services instance exists.
void SetSessionUser(i32 userId) {
    if (NetServices_c* services = NetServices_c::GetInstance()) services->SetSessionUserId(userId);
}

}  // namespace

OrmLocalPlayer_c::OrmLocalPlayer_c(i32 userId) {
    m_userId = userId;
    m_leaderboards = new OrmLeaderboards_c(userId);
    m_trophies = new OrmTrophies_c(userId);
}

void OrmLocalPlayer_c::CreateSession(String_c, i32, i32, Array<SessionAttribute_s>*) {
    m_inSession = 1;
    SetSessionUser(m_userId);
    Post(kNetResultCreateSession, m_userId, 0);
}

void OrmLocalPlayer_c::JoinSearchedSession(i32, Array<SessionAttribute_s>*) {
    m_inSession = 1;
    SetSessionUser(m_userId);
    // The joined result carries user 0, not m_userId.
    Post(kNetResultJoinedSession, 0, 0);
}

// Local and invited joins leave the services' session user as it was.
void OrmLocalPlayer_c::JoinLocalSession(Array<SessionAttribute_s>*) {
    m_inSession = 1;
    Post(kNetResultJoinedSession, 0, 0);
}

void OrmLocalPlayer_c::JoinInvitedSession(Array<SessionAttribute_s>*) {
    m_inSession = 1;
    Post(kNetResultJoinedSession, 0, 0);
}

void OrmLocalPlayer_c::SearchSessions(SessionSearchParams_s*) { Post(kNetResultSearchedSessions, m_userId, 0); }

// The session user is not reset here.
void OrmLocalPlayer_c::LeaveSession() {
    m_inSession = 0;
    m_members.Clear();
    Post(kNetResultLeaveSession, m_userId, 0);
}

}  // namespace orm
