// NetServices.InviteFriend asks the local player's invite dialog for the free
// places of a four-player session, and for one when the session is full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/net_services.h"
#include "engine/net/orm_local_player.h"
#include "lib/varrow_netservices/gm_NetServices.h"
#include "script/gmMachine.h"

namespace {

// Stands in for the network services with no clock and a fixed platform name; Add hands a local
// player to the services through the protected AppendLocalPlayer.
class Services final : public orm::NetServices_c {
public:
    bool GetNetworkDateTime(orm::NetDateTime_s*, i32) override { return false; }
    bool GetNetworkTicks(u64*) override { return false; }
    orm::String_c GetPlatformName() override { return "test"; }
    void Add(orm::LocalPlayer_c* player) { AppendLocalPlayer(player); }
};

// Records the first argument of each invite-dialog request, so the test can check how many
// invitees were asked for.
class Player final : public orm::OrmLocalPlayer_c {
public:
    using OrmLocalPlayer_c::OrmLocalPlayer_c;
    void ShowInviteDialog(i32 invitees, i32, i32) override { asked.push_back(invitees); }
    std::vector<int> asked;
};

TEST(InviteFriend, AsksForTheFreePlacesAndOneWhenTheSessionIsFull) {
    Services services;
    auto* player = new Player(0);  // the services delete it
    services.Add(player);
    gmMachine machine;
    varrow_netservices::RegisterNetServicesLibrary(&machine);
    ASSERT_EQ(machine.RunSource("global ns = orm.NewNetServices();"), 0);
    // Each round adds one member and then invites, so the dialog is asked after 1, 2, 3 and 4
    // members: 4 - 1 = 3, then 2, then 1, and 1 again once the session is full.
    for (int members = 1; members <= 4; ++members) {
        orm::SessionMember_s& member = player->GetMembers().EmplaceBack();
        // Every member gets a distinct id and index, so no two members share an id.
        member.id = orm::NetUserId_s::FromText(("127.0.0." + std::to_string(members)).c_str());
        member.index = members - 1;
        ASSERT_EQ(machine.RunSource("ns.InviteFriend(0);"), 0);
    }
    EXPECT_EQ(player->asked, (std::vector<int>{3, 2, 1, 1}));
}

}  // namespace
