#include "engine/net/steam_local_player.h"

#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"

namespace orm {
namespace {

void PostFailure(i32 resultId, i32 userId) {
    const SessionResult_s record{userId, -1};
    NetCallbackBase::Broadcast(resultId, &record);
}

}  // namespace

SteamLocalPlayer_c::SteamLocalPlayer_c(i32 userId) {
    m_userId = userId;
    m_trophies = new SteamTrophies_c(userId);
}

void SteamLocalPlayer_c::CreateSession(String_c, i32, i32, Array<SessionAttribute_s>*) {
    PostFailure(kNetResultCreateSession, m_userId);
}

void SteamLocalPlayer_c::JoinSearchedSession(i32, Array<SessionAttribute_s>*) {
    PostFailure(kNetResultJoinedSession, m_userId);
}

void SteamLocalPlayer_c::JoinLocalSession(Array<SessionAttribute_s>*) { PostFailure(kNetResultJoinedSession, m_userId); }

void SteamLocalPlayer_c::JoinInvitedSession(Array<SessionAttribute_s>*) {
    PostFailure(kNetResultJoinedSession, m_userId);
}

void SteamLocalPlayer_c::SearchSessions(SessionSearchParams_s*) { PostFailure(kNetResultSearchedSessions, m_userId); }

void SteamLocalPlayer_c::LeaveSession() { PostFailure(kNetResultLeaveSession, m_userId); }

void SteamLocalPlayer_c::KickSessionMember(i32) { PostFailure(kNetResultRemovedFromSession, m_userId); }

void SteamLocalPlayer_c::SendSessionMessage(i32 messageNumber, i32, i32, i32, const char*) {
    const SendSessionMessageResult_s record{static_cast<u16>(messageNumber), -1};
    NetCallbackBase::Broadcast(kNetResultSendSessionMessage, &record);
}

}  // namespace orm
