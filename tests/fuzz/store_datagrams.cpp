// Datagrams to the store stand-in's peer-to-peer socket. This process signs in
// as "vic" in a folder of its own, in which a local socket of the harness is
// filed as user "pal" (its address, a fixed token); the input, cut into
// datagrams (a 16-bit little-endian length before each), is sent from that
// socket to vic's, and vic reads what it accepts on channels 0 and 1, with and
// without a session accepted. The seeds carry pal's id and token, so that both
// the forged and the accepted paths are reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/store/steam_api.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

constexpr uint64 kPal = k_ulStoreUserIdBase + 7;
constexpr uint64 kPalToken = 0x1122334455667788ull;

int g_socket = -1;
std::string g_folder;
sockaddr_in g_victim{};

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Hex(uint64 v) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Signs in as vic beside pal's records; false when it cannot.
bool SetUp() {
    char folder[] = "/tmp/fuzz-store.XXXXXX";
    if (!mkdtemp(folder)) return false;
    g_folder = folder;
    std::atexit([] {
        SteamAPI_Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    });
    const std::string users = std::string(folder) + "/users";
    if (::mkdir(users.c_str(), 0700) != 0) return false;
    g_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(own);
    if (g_socket < 0 || ::bind(g_socket, reinterpret_cast<sockaddr*>(&own), sizeof(own)) != 0 ||
        ::getsockname(g_socket, reinterpret_cast<sockaddr*>(&own), &length) != 0)
        return false;
    WriteText(users + "/pal.user", "name=pal\nid=" + Hex(kPal) + "\n");
    // A heartbeat far ahead keeps the entry fresh for the whole run.
    WriteText(users + "/pal.p2p", "addr=127.0.0.1\nport=" + std::to_string(ntohs(own.sin_port)) +
                                      "\ntoken=" + Hex(kPalToken) + "\nheartbeat=99999999999999\nid=" + Hex(kPal) +
                                      "\n");
    ::setenv("VARROW_STORE_DIR", folder, 1);
    ::setenv("VARROW_STORE_USER", "vic", 1);
    if (!SteamAPI_Init()) return false;
    // Vic's address is in its entry.
    std::ifstream entry(users + "/vic.p2p");
    std::string line;
    while (std::getline(entry, line))
        if (line.rfind("port=", 0) == 0) g_victim.sin_port = htons(static_cast<uint16_t>(std::stoi(line.substr(5))));
    g_victim.sin_family = AF_INET;
    g_victim.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return g_victim.sin_port != 0;
}

}  // namespace

FUZZ_HARNESS {
    static const bool ready = SetUp();
    if (!ready) return 0;
    ISteamNetworking* net = SteamNetworking();
    size_t at = 0;
    bool accept = size > 0 && (data[0] & 1);
    for (int datagrams = 0; at + 2 <= size && datagrams < 64; ++datagrams) {
        const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
        ::sendto(g_socket, data + at + 2, length, 0, reinterpret_cast<const sockaddr*>(&g_victim), sizeof(g_victim));
        at += 2 + length;
        if (datagrams == 8 && accept) net->AcceptP2PSessionWithUser(CSteamID(kPal));
    }
    static unsigned char packet[2048];
    for (int channel = 0; channel < 2; ++channel) {
        uint32 got = 0;
        CSteamID from;
        while (net->ReadP2PPacket(packet, sizeof(packet), &got, &from, channel)) fuzz::Touch(packet, got);
    }
    net->AcceptP2PSessionWithUser(CSteamID(kPal));
    for (int channel = 0; channel < 2; ++channel) {
        uint32 got = 0;
        CSteamID from;
        while (net->ReadP2PPacket(packet, sizeof(packet), &got, &from, channel)) fuzz::Touch(packet, got);
    }
    SteamAPI_RunCallbacks();
    net->CloseP2PSessionWithUser(CSteamID(kPal));
    return 0;
}
