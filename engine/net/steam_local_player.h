// The local player of the store back end: its sessions are the store's lobbies.
// It creates, searches, joins and leaves lobbies, writes the session
// attributes as lobby data and reads them back, keeps the member list from
// the lobby, kicks members and takes invitations, and reports every outcome
// as a result record. Completions arrive from the store's callback dispatch,
// which the net services run once a frame.
//
// Lobby chat messages: byte 0 is the kind; 0xAC is a kick, followed by one
// byte N and the kicked member's store id as N decimal digits; any other kind
// is a session message (kind byte, then the text).
#pragma once
#include "engine/net/local_player.h"
#include "engine/net/steam_callback.h"
#include "lib/store/steam_api.h"

namespace orm {

class SteamLocalPlayer_c final : public LocalPlayer_c {
public:
    static constexpr u8 kKickMessage = 0xAC;
    static constexpr i32 kChatBufferSize = 4096;
    static constexpr i32 kValueBufferSize = 1024;  // attribute texts are cut to 1,023 bytes

    explicit SteamLocalPlayer_c(i32 userId);
    ~SteamLocalPlayer_c() override;

    i32 SetPresence(String_c, const char*, i32) override { return 0; }
    void CreateSession(String_c name, i32 sessionType, i32 maxMembers, Array<SessionAttribute_s>* attributes) override;
    void JoinSearchedSession(i32 resultIndex, Array<SessionAttribute_s>* attributes) override;
    void JoinLocalSession(Array<SessionAttribute_s>*) override {}
    void JoinInvitedSession(Array<SessionAttribute_s>* attributes) override;
    void SearchSessions(SessionSearchParams_s* params) override;
    void LeaveSession() override;
    void KickSessionMember(i32 memberIndex) override;
    void SetSessionAttributes(Array<SessionAttribute_s>* attributes) override;
    void ShowInviteDialog(i32 invitees, i32, i32) override;
    void ChangeSessionType(i32 sessionType) override;
    void SendSessionMessage(i32 messageNumber, i32, i32 kind, i32, const char* text) override;
    i32 GetSearchResultCount() override { return m_searchResults.Size(); }
    String_c GetSearchResultName(i32 index) override;
    i32 GetSearchResultMaxMembers(i32 index) override;
    i32 GetSearchResultMemberCount(i32 index) override;
    i32 GetSessionType() override { return m_sessionType; }
    void Update() override {}
    void RefreshSessionMembers() override;

    // An invitation to the lobby: kept for JoinInvitedSession; reports invite
    // ready (ALREADY_IN_SESSION while in a session).
    void NotifyInvited(u64 lobbyId);

    u64 GetLobby() const { return m_lobby; }
    u64 GetInvitedLobby() const { return m_invitedLobby; }

    // The store's lobby type of a session type (private for unknown ones), and
    // its comparison of a search comparison code (equal for unknown ones).
    static ELobbyType LobbyTypeOf(i32 sessionType);
    static ELobbyComparison ComparisonOf(i32 compare);

private:
    struct SearchResult_s {
        u64 lobby = 0;
        i32 memberCount = 0;
    };

    void OnLobbyCreated(LobbyCreated_t* result, bool ioFailure, SteamAPICall_t call);
    void OnLobbyMatchList(LobbyMatchList_t* result, bool ioFailure, SteamAPICall_t call);
    void OnLobbyEnter(LobbyEnter_t* result, bool ioFailure, SteamAPICall_t call);
    void OnLobbyDataUpdate(LobbyDataUpdate_t* update);
    void OnLobbyChatUpdate(LobbyChatUpdate_t* update);
    void OnLobbyChatMessage(LobbyChatMsg_t* message);
    void OnJoinRequested(GameLobbyJoinRequested_t* request);

    void Join(u64 lobby);
    bool WriteAttributes(u64 lobby, const Array<SessionAttribute_s>& attributes);
    void ReadAttributes(u64 lobby, Array<SessionAttribute_s>* out);
    bool RunLeaveSteps();
    void ClaimSessionUser();
    bool IsLobbyValid() const { return CSteamID(m_lobby).IsValid(); }
    const SessionAttribute_s* FindSearchAttribute(i32 index, const char* key) const;

    SteamCallback<SteamLocalPlayer_c, LobbyCreated_t> m_createCall;
    SteamCallback<SteamLocalPlayer_c, LobbyMatchList_t> m_searchCall;
    SteamCallback<SteamLocalPlayer_c, LobbyEnter_t> m_joinCall;
    CCallback<SteamLocalPlayer_c, LobbyDataUpdate_t> m_dataUpdateCallback;
    CCallback<SteamLocalPlayer_c, LobbyChatUpdate_t> m_chatUpdateCallback;
    CCallback<SteamLocalPlayer_c, LobbyChatMsg_t> m_chatMessageCallback;
    CCallback<SteamLocalPlayer_c, GameLobbyJoinRequested_t> m_joinRequestedCallback;
    u64 m_pendingCreate = 0;
    u64 m_pendingJoin = 0;
    u64 m_pendingSearch = 0;
    u64 m_lobby = 0;
    i32 m_lobbyMemberCount = 0;
    Array<SearchResult_s> m_searchResults;
    i32 m_sessionType = 0;
    Array<SessionAttribute_s> m_pendingAttributes;
    u64 m_invitedLobby = 0;
};

}  // namespace orm
