// The script types of the connection messages (constructors in K):
// "NetworkMessageClientInitiateConnection", "NetworkMessageClientBeginAuthentication",
// "NetworkMessageServerConnectionResponse", "NetworkMessageServerAuthenticationResult"
// (each GetType() and Send(networking, id, sendType), plus their fields) and
// "NetworkMessageReciever" (Recv(networking), GetLastRecvSize(),
// GetLastRecvSteamID()); and K.NetworkMessageTypeToString(type).
#pragma once

class gmMachine;

namespace kiln {

void RegisterNetworkMessageLibrary(gmMachine* machine);

}  // namespace kiln
