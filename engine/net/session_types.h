// Session records shared by the net services and the local players.
#pragma once
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/core/types.h"
#include "engine/net/net_user_id.h"

namespace orm {

enum SessionValueType_e : i32 { kSessionValueText = 1, kSessionValueInt = 2 };

// One attribute's value; the declared value type tells whether the number or
// the text carries it.
struct SessionAttribute_s {
    String_c key;
    i32 number = 0;
    String_c text;
};

enum SessionMemberFlags_e : u32 { kSessionMemberOwner = 2, kSessionMemberMe = 4 };

struct SessionMember_s {
    NetUserId_s id;
    i32 index = 0;  // position in the member list when the list was built
    Array<SessionAttribute_s> attributes;
    u32 flags = 0;
};

// The declaration of one session attribute.
struct SessionAttributeInfo_s {
    String_c key;
    i32 kind = 0;
    i32 valueType = 0;
    i32 number = -1;
    String_c text;
};

enum SessionCompare_e : i32 {
    kSessionCompareEqual = 0,
    kSessionCompareNotEqual = 1,
    kSessionCompareLess = 2,
    kSessionCompareLessEqual = 3,
    kSessionCompareGreater = 4,
    kSessionCompareGreaterEqual = 5,
};

struct SessionSearchFilter_s {
    String_c key;
    i32 compare = kSessionCompareEqual;
    i32 number = 0;
    String_c text;
    i32 valueType = 0;
};

struct SessionSearchParams_s {
    i32 limit = -1;  // -1: no limit
    Array<SessionSearchFilter_s> filters;
};

// Session types (the script's g_SESSION_* constants).
enum SessionType_e : i32 {
    kSessionUnknown = 0,
    kSessionPrivate = 1,
    kSessionFriendsOnly = 2,
    kSessionPublic = 3,
    kSessionInvisible = 4,
};

}  // namespace orm
