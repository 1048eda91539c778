// The LAN back end of the online services. Up to four players are named in the
// configuration by address ("OrmNetService"/"Player1".."Player4"), read from
// "Player1" up to the first one not set; this machine's player is chosen by the
// command-line variable "ormPlayerNumber".
// After SignIn the players greet each other with a hello message every frame
// until answered; every player that has answered is a session member, and
// "Player1" owns the session. A member's connection is held while it is a
// member; when it closes, the player is no member until it greets again.
// A link that fails is tried again quietly, but a machine whose own UDP
// address cannot be opened is never reached by anyone: its session fails
// aloud (a line on standard error and a session error, communication, for the
// session's user) and every local player is out of it. An address that cannot
// name one machine (a host name, IPv6, port 0, a broadcast...) refuses the
// sign-in with a line that names the setting, as does a value holding a NUL
// byte or a player number beyond the players read; a player variable after a
// gap in the numbering is named in a line as ignored.
#pragma once
#include "engine/net/net_services.h"

namespace orm {

class OrmNetServices_c final : public NetServices_c {
public:
    static constexpr i32 kMaxPlayers = 4;
    static constexpr i32 kMaxAddressLength = 32;

    ~OrmNetServices_c() override;
    void Update(float dt) override;
    void Shutdown() override;
    bool SignIn(bool) override;
    bool GetNetworkDateTime(NetDateTime_s*, i32) override { return false; }
    bool GetNetworkTicks(u64*) override { return false; }
    String_c GetPlatformName() override { return "orm"; }
    bool Init() override;

    bool IsSignedIn() const { return m_signedIn != 0; }
    // What the last step read: the configured player count, this machine's
    // index, and each slot's address.
    i32 GetConfiguredPlayerCount() const { return m_playerCount; }
    i32 GetPlayerIndex() const { return m_playerIndex; }
    const char* GetSlotAddress(i32 slot) const { return m_slots[slot].address; }

private:
    struct PeerSlot {
        P2PConnectionRef connection;
        u8 helloSent = 0;
        u8 helloReceived = 0;
        char address[kMaxAddressLength + 1] = {};
    };

    void LanStep();
    void ReadConfiguredPlayers();
    // Whether every address read names one machine's UDP address and this
    // machine is one of the players read (or, with none read, plays alone as
    // Player1); each setting that is not so is named on standard error, and
    // sign-in is refused. Player variables after a gap are named as ignored.
    bool CanReachConfiguredPlayers();
    void ReleaseSlots();
    void FailSession(const char* reason);
    void OnHello(const P2PMessageRecvData_s* data);

    u8 m_signedIn = 0;
    PeerSlot m_slots[kMaxPlayers];
    i32 m_playerCount = 0;
    i32 m_playerIndex = 0;
};

}  // namespace orm
