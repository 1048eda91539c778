// A user of this machine signed in to the online services. The session
// operations are its virtual operations (the store back end works on lobbies,
// the LAN back end answers at once); this base keeps what script reads: the
// members, the session's attributes and the last search's results. Outcomes go
// out as result records (engine/net/net_results.h).
#pragma once
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/core/types.h"
#include "engine/net/cloud_storage.h"
#include "engine/net/leaderboards.h"
#include "engine/net/net_user_id.h"
#include "engine/net/p2p_connection.h"
#include "engine/net/session_types.h"
#include "engine/net/trophies.h"

namespace orm {

// A user known to the online services by id.
class NetPlayer_c {
public:
    const NetUserId_s& GetNetUserId() const { return m_netUserId; }
    void SetNetUserId(const NetUserId_s& id) { m_netUserId = id; }

protected:
    NetUserId_s m_netUserId;
};

// A player's friends. No back end fills one; an absent list counts as empty.
struct FriendList_s {
    Array<NetPlayer_c> friends;
};

class LocalPlayer_c : public NetPlayer_c {
public:
    LocalPlayer_c() = default;
    LocalPlayer_c(const LocalPlayer_c&) = delete;
    LocalPlayer_c& operator=(const LocalPlayer_c&) = delete;
    virtual ~LocalPlayer_c();

    virtual i32 SetPresence(String_c status, const char* detail, i32 value) = 0;
    virtual bool IsSessionMemberTalking(i32) { return false; }
    virtual bool IsSessionMemberVoiceConnected(i32) { return false; }
    virtual bool IsSessionMemberVoiceMuted(i32) { return false; }
    virtual void MuteVoiceOfSessionMember(i32, bool) {}
    virtual void CreateSession(String_c name, i32 sessionType, i32 maxMembers, Array<SessionAttribute_s>* attributes) = 0;
    virtual void JoinSearchedSession(i32 resultIndex, Array<SessionAttribute_s>* attributes) = 0;
    virtual void JoinLocalSession(Array<SessionAttribute_s>* attributes) = 0;
    virtual void JoinInvitedSession(Array<SessionAttribute_s>* attributes) = 0;
    virtual void SearchSessions(SessionSearchParams_s* params) = 0;
    virtual void LeaveSession() = 0;
    virtual void KickSessionMember(i32 memberIndex) = 0;
    virtual void SetSessionAttributes(Array<SessionAttribute_s>* attributes) = 0;
    virtual void ShowInviteDialog(i32 invitees, i32, i32) = 0;
    virtual void ChangeSessionType(i32 sessionType) = 0;
    virtual void SendSessionMessage(i32 messageNumber, i32, i32 kind, i32, const char* text) = 0;
    virtual i32 GetSearchResultCount() = 0;
    virtual String_c GetSearchResultName(i32 index) = 0;
    virtual i32 GetSearchResultMaxMembers(i32 index) = 0;
    virtual i32 GetSearchResultMemberCount(i32 index) = 0;
    virtual i32 GetSessionType() { return kSessionUnknown; }
    virtual bool IsChatRestricted() { return false; }
    virtual bool IsUGCRestricted() { return false; }
    virtual void DisplayRestrictionDialog(i32) {}
    virtual void DisplaySignInDialog() {}
    virtual void DisplayErrorDialog(i32) {}
    virtual bool WantsPeerEvents() { return false; }
    virtual void OnPeerConnected(P2PConnectionRef) {}
    virtual void OnPeerDisconnected(P2PConnectionRef) {}
    virtual void OnPeerMessage(P2PConnectionRef, const u8*, i32) {}
    virtual bool IsBusy() { return false; }
    // The error hook: failed cloud requests hand their result code here. No
    // player variant acts on it.
    virtual void OnError(i32) {}
    virtual bool HasOnlinePlayerInfo() { return true; }
    // Empties the members, clears the in-session flag, and clears the net
    // services' session user when no local player is in a session any more.
    virtual void ResetSession();
    virtual void Update() = 0;
    virtual void RefreshSessionMembers() = 0;

    // Member queries. An index outside the member list finds nothing (null,
    // false, an empty name).
    i32 GetSessionMemberCount() const { return m_members.Size(); }
    SessionMember_s* GetSessionMember(i32 index);
    // Index of the first member with the id, or 0xFFFF when none.
    i32 GetSessionMemberIndex(const NetUserId_s* id) const;
    String_c GetSessionMemberName(i32 index);
    bool IsSessionMemberOwner(i32 index);
    bool IsSessionMemberMe(i32 index);
    bool IsSessionMemberLocalUser(i32 index);
    bool GetSessionMemberAttributeInt(i32 index, String_c key, i32* out);
    bool IsSessionMemberCoop(i32 index);
    bool GetSessionAttributeInt(String_c key, i32* out) const;
    bool GetSessionAttributeString(String_c key, String_c* out) const;
    bool GetSearchResultAttributeInt(i32 resultIndex, String_c key, i32* out) const;
    bool GetSearchResultAttributeString(i32 resultIndex, String_c key, String_c* out) const;

    // Friends: none without a list.
    i32 GetFriendCount() const { return m_friends ? m_friends->friends.Size() : 0; }
    NetPlayer_c* FindFriendByName(String_c name);

    i32 GetUserId() const { return m_userId; }
    bool IsInSession() const { return m_inSession != 0; }
    i32 GetSignInState() const { return m_signInState; }
    void SetSignInState(i32 state) { m_signInState = state; }
    Trophies_c* GetTrophies() const { return m_trophies; }
    Leaderboards_c* GetLeaderboards() const { return m_leaderboards; }
    // Null in the LAN back end.
    CloudStorage_c* GetCloudStorage() const { return m_cloudStorage; }
    Array<SessionMember_s>& GetMembers() { return m_members; }
    Array<Array<SessionAttribute_s>>& GetSearchResultAttributes() { return m_searchResultAttributes; }
    Array<SessionAttribute_s>& GetSessionAttributes() { return m_sessionAttributes; }

protected:
    i32 m_userId = -1;
    u8 m_inSession = 0;
    FriendList_s* m_friends = nullptr;
    Leaderboards_c* m_leaderboards = nullptr;
    CloudStorage_c* m_cloudStorage = nullptr;
    Trophies_c* m_trophies = nullptr;
    i32 m_signInState = 0;
    Array<SessionMember_s> m_members;
    Array<Array<SessionAttribute_s>> m_searchResultAttributes;
    Array<SessionAttribute_s> m_sessionAttributes;
};

}  // namespace orm
