/*
 * Implements the player's base members. The destructor deletes the four service objects the player
 * owns. ResetSession drops the session state and may clear the services' session user. The queries
 * read members, session attributes, search results and friends by index or key. A miss is reported
 * as null, false, an empty name or 0xFFFF, and output arguments are not written.
 */
#include "engine/net/local_player.h"

#include "engine/net/net_services.h"

namespace orm {
namespace {

// A linear search; with duplicate keys the first one wins.
const SessionAttribute_s* FindAttribute(const Array<SessionAttribute_s>& list, const String_c& key) {
    for (const SessionAttribute_s& a : list)
        if (a.key == key) return &a;
    return nullptr;
}

}  // namespace

LocalPlayer_c::~LocalPlayer_c() {
    delete m_leaderboards;
    m_leaderboards = nullptr;
    delete m_cloudStorage;
    m_cloudStorage = nullptr;
    delete m_friends;
    m_friends = nullptr;
    delete m_trophies;
    m_trophies = nullptr;
}

// The flag is cleared before the services are asked, so this player no longer counts as in a
// session. With no services instance the session user is left alone.
void LocalPlayer_c::ResetSession() {
    m_members.Clear();
    m_inSession = 0;
    NetServices_c* services = NetServices_c::GetInstance();
    if (services && !services->AnyLocalPlayerInSession()) services->SetSessionUserId(-1);
}

SessionMember_s* LocalPlayer_c::GetSessionMember(i32 index) {
    return index >= 0 && index < m_members.Size() ? &m_members[index] : nullptr;
}

i32 LocalPlayer_c::GetSessionMemberIndex(const NetUserId_s* id) const {
    if (id)
        for (i32 i = 0; i < m_members.Size(); ++i)
            if (m_members[i].id == *id) return i;
    // Returns 0xFFFF, not -1, both for a null id and for no match, so callers must compare against
    // 0xFFFF.
    return 0xFFFF;
}

String_c LocalPlayer_c::GetSessionMemberName(i32 index) {
    const SessionMember_s* member = GetSessionMember(index);
    return member ? member->id.GetDisplayName() : String_c();
}

bool LocalPlayer_c::IsSessionMemberOwner(i32 index) {
    const SessionMember_s* member = GetSessionMember(index);
    return member && (member->flags & kSessionMemberOwner) != 0;
}

bool LocalPlayer_c::IsSessionMemberMe(i32 index) {
    const SessionMember_s* member = GetSessionMember(index);
    return member && (member->flags & kSessionMemberMe) != 0;
}

bool LocalPlayer_c::IsSessionMemberLocalUser(i32 index) {
    const SessionMember_s* member = GetSessionMember(index);
    NetServices_c* services = NetServices_c::GetInstance();
    // With no services instance no member counts as local.
    return member && services && services->IsLocalNetUserId(member->id);
}

bool LocalPlayer_c::GetSessionMemberAttributeInt(i32 index, String_c key, i32* out) {
    const SessionMember_s* member = GetSessionMember(index);
    const SessionAttribute_s* a = member ? FindAttribute(member->attributes, key) : nullptr;
    // On a miss out is left untouched, so callers must check the return value before reading it.
    if (!a) return false;
    *out = a->number;
    return true;
}

bool LocalPlayer_c::IsSessionMemberCoop(i32 index) {
    i32 coop = 0;
    // A missing attribute, or a value of zero or less, means not coop.
    return GetSessionMemberAttributeInt(index, "coop", &coop) && coop > 0;
}

bool LocalPlayer_c::GetSessionAttributeInt(String_c key, i32* out) const {
    const SessionAttribute_s* a = FindAttribute(m_sessionAttributes, key);
    if (!a) return false;
    *out = a->number;
    return true;
}

bool LocalPlayer_c::GetSessionAttributeString(String_c key, String_c* out) const {
    const SessionAttribute_s* a = FindAttribute(m_sessionAttributes, key);
    if (!a) return false;
    *out = a->text;
    return true;
}

bool LocalPlayer_c::GetSearchResultAttributeInt(i32 resultIndex, String_c key, i32* out) const {
    // An out-of-range result index fails before any attribute is looked up.
    if (resultIndex < 0 || resultIndex >= m_searchResultAttributes.Size()) return false;
    const SessionAttribute_s* a = FindAttribute(m_searchResultAttributes[resultIndex], key);
    if (!a) return false;
    *out = a->number;
    return true;
}

bool LocalPlayer_c::GetSearchResultAttributeString(i32 resultIndex, String_c key, String_c* out) const {
    if (resultIndex < 0 || resultIndex >= m_searchResultAttributes.Size()) return false;
    const SessionAttribute_s* a = FindAttribute(m_searchResultAttributes[resultIndex], key);
    if (!a) return false;
    *out = a->text;
    return true;
}

NetPlayer_c* LocalPlayer_c::FindFriendByName(String_c name) {
    if (!m_friends) return nullptr;
    // Compares display names exactly and returns the first match, as a pointer into the friend
    // list itself.
    for (NetPlayer_c& f : m_friends->friends)
        if (f.GetNetUserId().GetDisplayName() == name) return &f;
    return nullptr;
}

}  // namespace orm
