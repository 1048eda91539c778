// Peer ids and the hash keys of the net code's maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/hash_map.h"
#include "engine/net/net_clock.h"
#include "engine/net/net_user_id.h"
#include "engine/net/persona_name.h"
#include "engine/net/orm_signalling.h"
#include "engine/net/session_player_id.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_faults.h"
#include "tests/net/net_test_util.h"

namespace {

using orm::HashMapKeyTraits;
using orm::NetUserId_s;

TEST(NetHashKeys, IntegerAndIdKeysHashAsTheEngineMapsDo) {
    EXPECT_EQ(HashMapKeyTraits<u32>::Hash(0), 0x6B4ED925u);
    EXPECT_EQ(HashMapKeyTraits<u32>::Hash(2), 0xE267B84Cu);
    const u64 wide = 0x0110000100000007ull;
    EXPECT_EQ(HashMapKeyTraits<u64>::Hash(wide), HashMapKeyTraits<u32>::Hash(0x01100001u ^ 7u));
    EXPECT_FALSE(HashMapKeyTraits<u64>::Equal(wide, wide ^ (1ull << 40)));

    const NetUserId_s id = NetUserId_s::FromText("10.0.0.1");
    EXPECT_EQ(HashMapKeyTraits<NetUserId_s>::Hash(id), orm::Fnv1Hash(&id, 40) & ~2u);
    orm::HashMap<NetUserId_s, u16> memory;
    memory[id] = 9;
    memory[NetUserId_s::FromStoreId(5)] = 4;
    EXPECT_EQ(*memory.Find(NetUserId_s::FromText("10.0.0.1")), 9);
    EXPECT_EQ(*memory.Find(NetUserId_s::FromStoreId(5)), 4);
    orm::HashMap<u64, int> wideMap;
    wideMap[wide] = 1;
    EXPECT_EQ(wideMap.Find(wide ^ (1ull << 40)), nullptr);
}

TEST(NetUserId, EqualityFollowsTheType) {
    const NetUserId_s none, none2;
    EXPECT_TRUE(none == none2);
    NetUserId_s two;
    two.type = 2;
    EXPECT_FALSE(two == two);
    EXPECT_TRUE(NetUserId_s::FromStoreId(9) == NetUserId_s::FromStoreId(9));
    EXPECT_FALSE(NetUserId_s::FromStoreId(9) == NetUserId_s::FromText("9"));
    EXPECT_FALSE(NetUserId_s::FromText("a") == NetUserId_s::FromText("b"));
    unsigned char address[16] = {2, 0, 0xC3, 0x50, 127, 0, 0, 2};
    EXPECT_TRUE(NetUserId_s::FromAddress(address) == NetUserId_s::FromAddress(address));
}

TEST(NetUserId, IdsAreBuiltWithZeroedPaddingAndPayload) {
    // A longer text is cut to 32 bytes and leaves no terminator: the text stops
    // at the payload's end, and the four bytes after it stay zero.
    const char* forty = "0123456789012345678901234567890123456789";
    const NetUserId_s id = NetUserId_s::FromText(forty);
    EXPECT_EQ(std::string(id.GetDisplayName().CStr()), std::string(forty, 32));
    const unsigned char zero[4] = {};
    EXPECT_EQ(std::memcmp(id.padding, zero, 3), 0);
    EXPECT_EQ(std::memcmp(id.payload + 32, zero, 4), 0);
    const NetUserId_s store = NetUserId_s::FromStoreId(0x0110000100000003ull);
    for (int i = 8; i < 36; ++i) EXPECT_EQ(store.payload[i], 0) << i;
    // A 16-byte address filled to the end is read as 16 characters at most.
    char sixteen[17] = "ABCDEFGHIJKLMNOP";
    EXPECT_STREQ(NetUserId_s::FromAddress(sixteen).GetDisplayName().CStr(), "ABCDEFGHIJKLMNOP");
    NetUserId_s other;
    other.type = 7;
    EXPECT_STREQ(other.GetDisplayName().CStr(), "Unknown");
    EXPECT_STREQ(NetUserId_s::FromText("10.1.2.3:5").GetDisplayName().CStr(), "10.1.2.3:5");
}

// The persona helper's clock: every sleep advances it.
u32 g_now = 0;
int g_sleeps = 0;
u32 FakeTicks() { return g_now; }
void FakeSleep(u32 us) {
    ++g_sleeps;
    g_now += us / 1000;
}

// Players of one machine on neighbouring addresses, or on one address with
// two ports, go by different session ids; one address named as text or as a
// socket address goes by one; a store user by its store id.
TEST(NetUserId, SessionIdsTellLanPlayersApartByAddressAndPort) {
    using orm::SessionPlayerId;
    const NetUserId_s a = NetUserId_s::FromText("127.0.0.51"), b = NetUserId_s::FromText("127.0.0.52");
    EXPECT_NE(SessionPlayerId(a), SessionPlayerId(b));
    EXPECT_NE(SessionPlayerId(NetUserId_s::FromText("127.0.0.51:50001")), SessionPlayerId(NetUserId_s::FromText("127.0.0.51:50002")));
    const u16 port = orm::UdpPortForId(a);
    EXPECT_EQ(SessionPlayerId(a), SessionPlayerId(NetUserId_s::FromText(("127.0.0.51:" + std::to_string(port)).c_str())));
    const unsigned char address[16] = {2, 0, static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port), 127, 0, 0, 51};
    EXPECT_EQ(SessionPlayerId(a), SessionPlayerId(NetUserId_s::FromAddress(address)));
    EXPECT_EQ(SessionPlayerId(a), 0x4C417F000033ull << 16 | port);
    EXPECT_NE(SessionPlayerId(NetUserId_s::FromText("lan-host")), SessionPlayerId(NetUserId_s::FromText("lan-host2")));
    for (const NetUserId_s& lan : {a, b, NetUserId_s::FromText("lan-host")}) EXPECT_TRUE(orm::IsLanSessionPlayerId(SessionPlayerId(lan)));
    EXPECT_EQ(SessionPlayerId(NetUserId_s::FromStoreId(0x0110000100000007ull)), 0x0110000100000007ull);
    EXPECT_FALSE(orm::IsLanSessionPlayerId(0x0110000100000007ull));
    EXPECT_EQ(SessionPlayerId(NetUserId_s()), 0u);
}

TEST(NetUserId, StoreNamesAreAskedUntilKnownOrTenTimes) {
    nettest::TempFolder folder;
    nettest::ScopedEnv dir("VARROW_STORE_DIR", (folder.Path() + "/s").c_str());
    nettest::ScopedEnv user("VARROW_STORE_USER", "cal");
    orm::SetNetClockForTests(FakeTicks, FakeSleep);
    EXPECT_STREQ(orm::GetPersonaNameWithRetry(1), "[UNKNOWN]");  // no store: at once
    EXPECT_EQ(g_sleeps, 0);
    ASSERT_TRUE(SteamAPI_Init());
    const u64 self = SteamUser()->GetSteamID().ConvertToUint64();

    ASSERT_TRUE(store::SetTestSetting("GetFriendPersonaName=fail:2"));
    g_now = 0;
    EXPECT_STREQ(orm::NetUserId_s::FromStoreId(self).GetDisplayName().CStr(), "cal");
    EXPECT_EQ(g_now, 600u);  // known on the third ask

    g_sleeps = 0;
    EXPECT_STREQ(orm::GetPersonaNameWithRetry(self + 50), "[UNKNOWN]");
    EXPECT_EQ(g_sleeps, 10);

    store::SetTestSetting(nullptr);
    SteamAPI_Shutdown();
    orm::SetNetClockForTests(nullptr, nullptr);
}

}  // namespace
