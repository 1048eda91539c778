// The local player of the store back end: its sessions are the store's lobbies.
// This build has the player's id and trophies; the lobby operations report
// failure (their result records with -1) and search results are empty.
#pragma once
#include "engine/net/local_player.h"

namespace orm {

class SteamLocalPlayer_c final : public LocalPlayer_c {
public:
    explicit SteamLocalPlayer_c(i32 userId);

    i32 SetPresence(String_c, const char*, i32) override { return 0; }
    void CreateSession(String_c name, i32 sessionType, i32 maxMembers, Array<SessionAttribute_s>* attributes) override;
    void JoinSearchedSession(i32 resultIndex, Array<SessionAttribute_s>* attributes) override;
    void JoinLocalSession(Array<SessionAttribute_s>* attributes) override;
    void JoinInvitedSession(Array<SessionAttribute_s>* attributes) override;
    void SearchSessions(SessionSearchParams_s* params) override;
    void LeaveSession() override;
    void KickSessionMember(i32 memberIndex) override;
    void SetSessionAttributes(Array<SessionAttribute_s>*) override {}
    void ShowInviteDialog(i32, i32, i32) override {}
    void ChangeSessionType(i32) override {}
    void SendSessionMessage(i32 messageNumber, i32, i32 kind, i32, const char* text) override;
    i32 GetSearchResultCount() override { return 0; }
    String_c GetSearchResultName(i32) override { return String_c(); }
    i32 GetSearchResultMaxMembers(i32) override { return 0; }
    i32 GetSearchResultMemberCount(i32) override { return 0; }
    void Update() override {}
    void RefreshSessionMembers() override {}
};

}  // namespace orm
