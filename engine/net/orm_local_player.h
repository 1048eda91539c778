// The local player of the LAN back end: no store behind it. Creating or joining
// a session succeeds at once, a search always offers one fixed result, and the
// member list is filled by the LAN net services from their hello handshake.
#pragma once
#include "engine/net/local_player.h"

namespace orm {

class OrmLocalPlayer_c : public LocalPlayer_c {
public:
    explicit OrmLocalPlayer_c(i32 userId);

    i32 SetPresence(String_c, const char*, i32) override { return 0; }
    void CreateSession(String_c name, i32 sessionType, i32 maxMembers, Array<SessionAttribute_s>* attributes) override;
    void JoinSearchedSession(i32 resultIndex, Array<SessionAttribute_s>* attributes) override;
    void JoinLocalSession(Array<SessionAttribute_s>* attributes) override;
    void JoinInvitedSession(Array<SessionAttribute_s>* attributes) override;
    void SearchSessions(SessionSearchParams_s* params) override;
    void LeaveSession() override;
    void KickSessionMember(i32) override {}
    void SetSessionAttributes(Array<SessionAttribute_s>*) override {}
    void ShowInviteDialog(i32, i32, i32) override {}
    void ChangeSessionType(i32) override {}
    void SendSessionMessage(i32, i32, i32, i32, const char*) override {}
    i32 GetSearchResultCount() override { return 1; }
    String_c GetSearchResultName(i32) override { return "Orm PC Test"; }
    i32 GetSearchResultMaxMembers(i32) override { return 2; }
    i32 GetSearchResultMemberCount(i32) override { return 1; }
    void Update() override {}
    void RefreshSessionMembers() override {}
};

}  // namespace orm
