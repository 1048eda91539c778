// The store back end of the online services: starts and stops the store client,
// pumps its callbacks every frame, and signs in the store's user as local
// player 0.
#pragma once
#include "engine/net/net_services.h"

namespace orm {

class SteamNetServices_c final : public NetServices_c {
public:
    void Update(float dt) override;
    void Shutdown() override;
    bool SignIn(bool) override { return AddLocalPlayer(0) != nullptr; }
    bool GetNetworkDateTime(NetDateTime_s*, i32) override { return false; }
    bool GetNetworkTicks(u64* microseconds) override;
    String_c GetPlatformName() override { return "steam"; }
    // Only the first declaration counts; it gains "sessionName" and "sessionSlots".
    void SetSessionAttributes(const Array<SessionAttributeInfo_s>& declarations) override;
    bool Init() override;
    // The store user as a local player: null when the user is not logged on.
    LocalPlayer_c* AddLocalPlayer(i32 userId) override;
};

}  // namespace orm
