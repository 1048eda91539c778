// netpeer: a test program of the online services. It starts the engine and the
// net services as the game does (the store back end when VARROW_STORE_DIR is
// set, the LAN back end otherwise) and runs the steps named on its command
// line in order, printing what it sees on standard output, one line each:
//
//   netpeer [name=value ...] STEP...
//
//   signin            SignIn; prints "platform NAME"
//   print-id          prints the first local player's id: "id TYPE TEXT"
//                     (a store id in hexadecimal, an address as its text)
//   wait-user:NAME    waits (up to 10 s) until the store knows the user
//   persona:NAME      prints "persona NAME PERSONA" for the user's id
//   frames:N          runs N frames (one a millisecond)
//   wait-file:PATH[,MS]
//                     runs frames until PATH exists (up to MS, default 60,000):
//                     a test's signal that what it did beside the peer is done
//   connect:USER[,MS] connects to a store user (waits up to MS, default 10,000,
//                     for the link): "connected USER MS" or "connect-failed USER MS"
//   run:N[,SEED[,MS]] a message run (given up after MS, default 120,000) with the connected peer, both ways at once:
//                     N reliable messages of log-uniform sizes (16..8,191 bytes,
//                     1,092, 1,100, 1,101 and 8,191 among them), each holding its
//                     index and a CRC, and an unreliable one every tenth; checks
//                     that each reliable one arrives once, in order and intact,
//                     and each unreliable one at most once: "run ok N ..." or
//                     "run failed REASON"
//   watch:MS          runs frames until the link to the peer fails or MS pass:
//                     "link-failed MS" (from the step's start) or "link-up"
//   stats             "store accepted=A forged=F malformed=M overflowed=O peers=P"
//                     (P: the senders' entries the store keeps)
//   flood:S[,SIZE]    sends reliable SIZE-byte messages (default 8,191) for S
//                     seconds, at most 4 MiB ahead of what the peer reported;
//                     prints "rate N BYTES_A_SECOND" (the link's rate) each second
//   sink:S            receives a flood for S seconds, reporting progress every
//                     50 ms; prints "second N BYTES" each second and
//                     "sink BYTES ms=MS"
//   ping:N[,SIZE]     N round trips of a SIZE-byte (default 64) reliable
//                     message, one at a time: "rtt median=MS p90=MS"
//   echo:S            answers pings for S seconds
//   pings:S[,SIZE]    round trips of a SIZE-byte (default 64) reliable message,
//                     one at a time, for S seconds, each answered within 10 s:
//                     "pings N max=MS"
//
// LAN play (no VARROW_STORE_DIR; players from Config.xml, this one chosen with
// ormPlayerNumber=PlayerN):
//   create            the local player creates a session
//   join              the local player joins (the searched session)
//   members:N[,MS]    waits until the session lists N members and prints
//                     "members N" and "member INDEX NAME [owner] [me]" lines
//   mesh:MS[,PAIRS]   runs a mesh session for MS (or until PAIRS pairs are
//                     reported, or until SIGTERM), printing "pairs N at CALL"
//                     when the reported pair list changes, then
//                     "mesh pairs=N host=0|1 owner=NAME"
//   send-big:PLAYER,SIZE,VALUE
//                     connects to a configured player and sends SIZE bytes of
//                     data (compressible, from VALUE) as a big-data transfer
//   expect-big:SIZE,VALUE[,MS]
//                     waits for that transfer: "big ok SIZE VALUE" or "big bad ..."
//   link:PLAYER[,MS]  connects to a configured player (waits up to MS, default
//                     10,000, for the link), keeps the connection for the rest
//                     of the run and makes it the peer of the steps that follow:
//                     "linked PLAYER"
//   print-udp         waits for the connection manager and prints the UDP
//                     socket's address: "udp A.B.C.D:PORT" ("udp closed" when
//                     it could not be opened)
//   listen:ID,MS[,N]  prints "message ID LENGTH" for each message of the id (hex)
//                     that arrives within MS; with N, ends half a second after
//                     the Nth message
//
// Store lobbies and lockstep play:
//   store-create      the local player creates a public lobby: "session MS"
//   store-join[,MS]   searches for the lobby and joins it: "session MS"
//   lockstep:FRAMES[,KEY:VALUE...]
//                     plays the lockstep game of lockstep.cpp (its head lists
//                     the lines and the options players:N, wrong:F, leave:F,
//                     forge:KIND, forgeat:F, pace:FPS, map:FILE, limit:MS)
//
// Every result record the services post is printed as "result ID W0 W1" (its
// first two words). name=value arguments are configuration variables, as in the
// game ("ormPlayerNumber=Player2"); a Config.xml in the working folder is read.
// Exit status 0 when every step succeeded, 1 otherwise (a session error the
// services report ends the run after its step: "error the session failed ..."),
// 2 on a usage error.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/engine.h"
#include "engine/core/std_string.h"
#include "engine/config/config_system.h"
#include "engine/net/mesh_session.h"
#include "engine/net/p2p_connection_manager_impl.h"
#include "engine/net/udp_platform.h"
#include "engine/net/p2p_message_handlers.h"
#include "engine/net/rudp_connection.h"
#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"
#include "engine/net/persona_name.h"
#include "lib/store/steam_api.h"
#include "lib/store/store_client.h"
#include "lib/store/store_networking.h"
#include "tools/netpeer/lockstep.h"
#include "tools/netpeer/message_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// Set by SIGTERM during a mesh step, which then ends as if its time were up:
// a test keeps members in the mesh until the owner has seen what it waits for.
volatile std::sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) { g_stopRequested = 1; }

// Catches SIGTERM while it lives; outside it SIGTERM ends the process as usual.
class StopSignalScope {
public:
    StopSignalScope() {
        struct sigaction stop = {};
        stop.sa_handler = OnStopSignal;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGTERM, &stop, &m_previous);
    }
    ~StopSignalScope() { sigaction(SIGTERM, &m_previous, nullptr); }

private:
    struct sigaction m_previous = {};
};

long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Prints every record of one result id.
class ResultPrinter {
public:
    explicit ResultPrinter(int id) : m_listener(this, &ResultPrinter::OnResult), m_id(id) {
        orm::NetCallbackBase::Register(&m_listener, id);
    }
    void OnResult(const int32_t* words) {
        std::printf("result %d %d %d\n", m_id, words[0], words[1]);
        std::fflush(stdout);
    }

private:
    orm::NetCallback<ResultPrinter, int32_t> m_listener;
    int m_id;
};

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Fail(const std::string& message) {
    Say("error " + message);
    return 1;
}

void Frame() {
    SteamAPI_RunCallbacks();
    orm::GetEngine()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

long Number(const std::vector<std::string>& parts, size_t i, long fallback) {
    return i < parts.size() && !parts[i].empty() ? std::strtol(parts[i].c_str(), nullptr, 10) : fallback;
}

// The id of a player named in Config.xml ("Player2").
orm::NetUserId_s ConfiguredPlayer(const std::string& name);

struct Peer {
    Peer() : sessionErrors(this, &Peer::OnSessionError) {}

    orm::NetServices_c* services = nullptr;
    orm::NetCallback<Peer, orm::SessionErrorResult_s> sessionErrors;
    int sessionError = 0;  // the first session error's code, 0 while none came
    std::vector<std::unique_ptr<ResultPrinter>> printers;
    orm::P2PConnectionRef link;
    std::vector<orm::P2PConnectionRef> held;  // links kept by link: steps
    std::unique_ptr<netpeer::Inbox> runInbox;
    std::unique_ptr<netpeer::Inbox> bigInbox;  // big messages keep their data past the header's length
    std::map<uint32_t, std::vector<uint8_t>> bigByValue;
    // Made when the player starts waiting for members, as the game's state
    // machine has its mesh session from its start: reports that members send
    // as soon as they see the session find their handlers here.
    std::unique_ptr<orm::MeshSession_c> mesh;

    orm::P2PConnectionManager_c* Manager() const { return services ? services->GetConnectionManager() : nullptr; }

    void Queue(const std::vector<uint8_t>& message) {
        Manager()->QueueMessage(link, reinterpret_cast<const orm::P2PMessageHeader_s*>(message.data()));
    }

    void OnSessionError(const orm::SessionErrorResult_s* r) {
        if (sessionError == 0) sessionError = r->error;
    }
    int Step(const std::string& name, const std::string& arg);
    int Connect(const std::vector<std::string>& args);
    int Run(const std::vector<std::string>& args);
    int Watch(long milliseconds);
    int Flood(const std::vector<std::string>& args);
    int Sink(long seconds);
    int Ping(const std::vector<std::string>& args);
    int Echo(long seconds);
    int Pings(const std::vector<std::string>& args);
    int Link(const std::vector<std::string>& args);
    int Members(const std::vector<std::string>& args);
    int Mesh(long milliseconds, long untilPairs);
    int SendBig(const std::vector<std::string>& args);
    int ExpectBig(const std::vector<std::string>& args);
    int Listen(const std::vector<std::string>& args);
    int StoreSession(bool create, long milliseconds);
    orm::LocalPlayer_c* Player() const {
        return services ? services->FindLocalPlayer(services->GetInitialUserId()) : nullptr;
    }
};

int Peer::Step(const std::string& name, const std::string& arg) {
    const std::vector<std::string> args = Split(arg);
    if (name == "signin") {
        services = orm::CreateNetServices();
        if (!services) return Fail("the net services did not start");
        for (int id : {1, 2, 4, 5, 6, 17, 21, 23}) printers.push_back(std::make_unique<ResultPrinter>(id));
        orm::NetCallbackBase::Register(&sessionErrors, orm::kNetResultSessionError);
        runInbox = std::make_unique<netpeer::Inbox>(
            std::vector<uint32_t>{netpeer::kRunReliableId, netpeer::kRunUnreliableId, netpeer::kRunDoneId});
        bigInbox = std::make_unique<netpeer::Inbox>(std::vector<uint32_t>{netpeer::kBigDataId});
        Say(std::string("platform ") + services->GetPlatformName().CStr());
        if (!services->SignIn(true)) return Fail("sign-in failed");
        Frame();
        return 0;
    }
    if (name == "print-id") {
        orm::LocalPlayer_c* player = services ? services->FindLocalPlayer(services->GetInitialUserId()) : nullptr;
        if (!player) return Fail("no local player");
        const orm::NetUserId_s& id = player->GetNetUserId();
        char line[96];
        if (id.type == orm::kNetUserIdStore) {
            std::snprintf(line, sizeof(line), "id 3 0x%016" PRIx64, id.GetStoreId());
            Say(line);
        } else {
            Say("id " + std::to_string(id.type) + " " + orm::ShownInLine(id.GetPayloadText().CStr()));
        }
        return 0;
    }
    if (name == "wait-user") {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (store::FindUserId(arg) == 0) {
            if (Clock::now() > end) return Fail("user " + arg + " did not appear");
            Frame();
        }
        return 0;
    }
    if (name == "persona") {
        const uint64_t id = store::FindUserId(arg);
        if (id == 0) return Fail("unknown user " + arg);
        Say("persona " + arg + " " + orm::ShownInLine(orm::GetPersonaNameWithRetry(id)));
        return 0;
    }
    if (name == "frames") {
        for (long i = 0, n = Number(args, 0, 0); i < n; ++i) Frame();
        return 0;
    }
    if (name == "wait-file") {
        const auto end = Clock::now() + std::chrono::milliseconds(Number(args, 1, 60000));
        while (access(args[0].c_str(), F_OK) != 0) {
            if (Clock::now() > end) return Fail("no file " + args[0]);
            Frame();
        }
        return 0;
    }
    if (name == "connect") return Connect(args);
    if (name == "run") return Run(args);
    if (name == "watch") return Watch(Number(args, 0, 10000));
    if (name == "flood") return Flood(args);
    if (name == "sink") return Sink(Number(args, 0, 10));
    if (name == "ping") return Ping(args);
    if (name == "echo") return Echo(Number(args, 0, 10));
    if (name == "pings") return Pings(args);
    if (name == "link") return Link(args);
    if (name == "create" || name == "join") {
        for (int i = 0; i < 1000 && !Player(); ++i) Frame();
        if (!Player()) return Fail("no local player");
        if (name == "create")
            Player()->CreateSession("lan", orm::kSessionPublic, 4, nullptr);
        else
            Player()->JoinSearchedSession(0, nullptr);
        Frame();
        return 0;
    }
    if (name == "store-create" || name == "store-join") return StoreSession(name == "store-create", Number(args, 0, 20000));
    if (name == "lockstep") {
        netpeer::LockstepOptions options;
        std::string error;
        if (!netpeer::ParseLockstepOptions(args, &options, &error)) {
            std::fprintf(stderr, "netpeer: %s\n", error.c_str());
            return 2;
        }
        return netpeer::RunLockstep(options, [] {
            SteamAPI_RunCallbacks();
            orm::GetEngine()->Update();
        });
    }
    if (name == "members") return Members(args);
    if (name == "mesh") return Mesh(Number(args, 0, 3000), Number(args, 1, -1));
    if (name == "send-big") return SendBig(args);
    if (name == "expect-big") return ExpectBig(args);
    if (name == "listen") return Listen(args);
    if (name == "print-udp") {
        for (int i = 0; i < 10000 && !Manager(); ++i) Frame();
        auto* manager = dynamic_cast<orm::P2PConnectionManagerImpl_c*>(Manager());
        auto* udp = manager ? dynamic_cast<orm::OrmP2PPlatform_c*>(manager->GetUdpPlatform()) : nullptr;
        if (!udp) return Fail("no UDP platform");
        Say(udp->IsOpen() ? "udp " + netsock::FormatEndpoint(udp->GetLocalEndpoint()) : "udp closed");
        return 0;
    }
    if (name == "stats") {
        const store::NetworkingCounters c = store::GetNetworkingCounters();
        char line[160];
        std::snprintf(line, sizeof(line), "store accepted=%" PRIu64 " forged=%" PRIu64 " malformed=%" PRIu64
                      " overflowed=%" PRIu64 " peers=%" PRIu64, c.accepted, c.forged, c.malformed, c.overflowed,
                      c.peerEntries);
        Say(line);
        return 0;
    }
    std::fprintf(stderr, "netpeer: unknown step \"%s\"\n", name.c_str());
    return 2;
}

int Peer::Connect(const std::vector<std::string>& args) {
    const std::string& user = args[0];
    const long limit = Number(args, 1, 10000);
    const Clock::time_point start = Clock::now();
    uint64_t id = 0;
    while ((id = store::FindUserId(user)) == 0 || !store::IsUserReachable(id) || !Manager()) {
        if (MillisecondsSince(start) > limit) return Fail("user " + user + " is not reachable, or no connection manager");
        Frame();
    }
    link = Manager()->GetConnection(orm::NetUserId_s::FromStoreId(id));
    if (!link) return Fail("no platform for " + user);
    while (!link->IsUsable()) {
        if (link->GetState() == orm::kP2PStateFailed || link->GetState() == orm::kP2PStateClosed ||
            MillisecondsSince(start) > limit) {
            Say("connect-failed " + user + " " + std::to_string(MillisecondsSince(start)));
            return 1;
        }
        Frame();
    }
    Say("connected " + user + " " + std::to_string(MillisecondsSince(start)));
    return 0;
}

int Peer::Run(const std::vector<std::string>& args) {
    if (!link || !runInbox) return Fail("run before connect");
    const uint32_t count = static_cast<uint32_t>(Number(args, 0, 100));
    const uint32_t seed = static_cast<uint32_t>(Number(args, 1, 1));
    const long limit = Number(args, 2, 120000);
    netpeer::MessageRun run(count, seed);
    const std::vector<uint32_t> sizes = netpeer::RunSizes(count, seed);
    const Clock::time_point start = Clock::now();
    for (uint32_t i = 0; i < count; ++i) {
        Queue(netpeer::MakeRunMessage(netpeer::kRunReliableId, i, sizes[i]));
        if (i % 10 == 0) Queue(netpeer::MakeRunMessage(netpeer::kRunUnreliableId, i, 64));
    }
    bool doneSent = false;
    std::vector<uint8_t> message;
    while (run.Failure().empty()) {
        while (runInbox->Take(&message)) run.Take(message);
        if (run.ReceivedAll() && !doneSent) {
            const orm::P2PMessageHeader_s done = orm::P2PMessageHeader_s::Make(netpeer::kRunDoneId, orm::kP2PKindReliable, 8);
            Manager()->QueueMessage(link, &done);
            doneSent = true;
        }
        if (run.ReceivedAll() && run.PeerDone()) break;
        if (!link->IsUsable()) return Fail("run: the link failed (state " + std::to_string(link->GetState()) + ")");
        if (MillisecondsSince(start) > limit) return Fail("run: out of time");
        Frame();
    }
    const long ms = MillisecondsSince(start);
    if (!run.Failure().empty()) {
        Say("run failed " + run.Failure());
        return 1;
    }
    // The peer may still wait for this side's "done": stay a while for its resends.
    const Clock::time_point linger = Clock::now();
    while (MillisecondsSince(linger) < 1000) Frame();
    char line[160];
    std::snprintf(line, sizeof(line), "run ok %u unreliable=%u bytes=%" PRIu64 " ms=%ld", run.Count(), run.Unreliable(),
                  run.Bytes(), ms);
    Say(line);
    return 0;
}

int Peer::Watch(long milliseconds) {
    if (!link) return Fail("watch before connect");
    const Clock::time_point start = Clock::now();
    while (MillisecondsSince(start) < milliseconds) {
        if (!link->IsUsable()) {
            Say("link-failed " + std::to_string(MillisecondsSince(start)));
            return 0;
        }
        Frame();
    }
    Say("link-up");
    return 0;
}

int Peer::Flood(const std::vector<std::string>& args) {
    if (!link) return Fail("flood before connect");
    const long seconds = Number(args, 0, 10);
    const uint32_t size = static_cast<uint32_t>(std::max<long>(16, std::min<long>(8191, Number(args, 1, 8191))));
    netpeer::Counter progress({netpeer::kFloodProgressId});
    const std::vector<uint8_t> message = netpeer::MakeRunMessage(netpeer::kFloodDataId, 0, size);
    const Clock::time_point start = Clock::now();
    uint64_t queued = 0;
    long second = 0;
    auto* reliable = dynamic_cast<orm::OrmRudpConnection_c*>(link.Get());
    while (MillisecondsSince(start) < seconds * 1000) {
        if (!link->IsUsable()) return Fail("flood: the link failed");
        if (reliable && MillisecondsSince(start) / 1000 > second) {
            second = MillisecondsSince(start) / 1000;
            Say("rate " + std::to_string(second) + " " + std::to_string(static_cast<long>(reliable->GetSendRate())));
        }
        while (queued < progress.LastWord() + (4u << 20)) {
            Queue(message);
            queued += size;
        }
        Frame();
    }
    Say("flood " + std::to_string(queued));
    return 0;
}

int Peer::Sink(long seconds) {
    if (!link) return Fail("sink before connect");
    netpeer::Counter data({netpeer::kFloodDataId});
    const Clock::time_point start = Clock::now();
    long reported = 0, second = 0;
    uint64_t lastSecondBytes = 0;
    while (MillisecondsSince(start) < seconds * 1000) {
        if (!link->IsUsable()) return Fail("sink: the link failed");
        const long now = MillisecondsSince(start);
        if (now - reported >= 50) {
            reported = now;
            std::vector<uint8_t> m(16, 0);
            const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(netpeer::kFloodProgressId, orm::kP2PKindReliable, 16);
            std::memcpy(m.data(), &h, 8);
            const uint64_t bytes = data.Bytes();
            std::memcpy(m.data() + 8, &bytes, 8);
            Queue(m);
        }
        if (now / 1000 > second) {
            second = now / 1000;
            Say("second " + std::to_string(second) + " " + std::to_string(data.Bytes() - lastSecondBytes));
            lastSecondBytes = data.Bytes();
        }
        Frame();
    }
    Say("sink " + std::to_string(data.Bytes()) + " ms=" + std::to_string(MillisecondsSince(start)));
    return 0;
}

int Peer::Ping(const std::vector<std::string>& args) {
    if (!link) return Fail("ping before connect");
    const long count = Number(args, 0, 100);
    const uint32_t size = static_cast<uint32_t>(std::max<long>(16, std::min<long>(8191, Number(args, 1, 64))));
    netpeer::Counter pongs({netpeer::kPongId});
    std::vector<double> rtts;
    for (long i = 0; i < count; ++i) {
        std::vector<uint8_t> m = netpeer::MakeRunMessage(netpeer::kPingId, static_cast<uint32_t>(i), size);
        const auto sent = Clock::now();
        Queue(m);
        while (pongs.Messages() <= static_cast<uint64_t>(i)) {
            if (!link->IsUsable()) return Fail("ping: the link failed");
            if (MillisecondsSince(sent) > 10000) return Fail("ping: no answer");
            Frame();
        }
        rtts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    std::sort(rtts.begin(), rtts.end());
    char line[96];
    std::snprintf(line, sizeof(line), "rtt median=%.2f p90=%.2f", rtts[rtts.size() / 2], rtts[rtts.size() * 9 / 10]);
    Say(line);
    return 0;
}

int Peer::Pings(const std::vector<std::string>& args) {
    if (!link) return Fail("pings before connect");
    const long seconds = Number(args, 0, 10);
    const uint32_t size = static_cast<uint32_t>(std::max<long>(16, std::min<long>(8191, Number(args, 1, 64))));
    netpeer::Counter pongs({netpeer::kPongId});
    const Clock::time_point start = Clock::now();
    long longest = 0;
    uint32_t i = 0;
    for (; MillisecondsSince(start) < seconds * 1000; ++i) {
        Queue(netpeer::MakeRunMessage(netpeer::kPingId, i, size));
        const Clock::time_point sent = Clock::now();
        while (pongs.Messages() <= i) {
            if (!link->IsUsable()) return Fail("pings: the link failed after " + std::to_string(i));
            if (MillisecondsSince(sent) > 10000) return Fail("pings: no answer to " + std::to_string(i));
            Frame();
        }
        longest = std::max(longest, MillisecondsSince(sent));
    }
    Say("pings " + std::to_string(i) + " max=" + std::to_string(longest));
    return 0;
}

int Peer::Link(const std::vector<std::string>& args) {
    const long limit = Number(args, 1, 10000);
    const Clock::time_point start = Clock::now();
    while (!Manager()) {
        if (MillisecondsSince(start) > limit) return Fail("link: no connection manager");
        Frame();
    }
    orm::P2PConnectionRef to = Manager()->GetConnection(ConfiguredPlayer(args[0]));
    while (!to || !to->IsUsable()) {
        if (MillisecondsSince(start) > limit) return Fail("link: no link to " + args[0]);
        Frame();
    }
    held.push_back(to);
    link = to;
    Say("linked " + args[0]);
    return 0;
}

int Peer::Echo(long seconds) {
    if (!link) return Fail("echo before connect");
    netpeer::Counter pings({netpeer::kPingId});
    pings.EchoAs(netpeer::kPongId, link);
    const Clock::time_point start = Clock::now();
    while (MillisecondsSince(start) < seconds * 1000 && link->IsUsable()) Frame();
    Say("echo " + std::to_string(pings.Messages()));
    return 0;
}

int Peer::Members(const std::vector<std::string>& args) {
    const long count = Number(args, 0, 1);
    const long limit = Number(args, 1, 10000);
    if (!mesh) mesh = std::make_unique<orm::MeshSession_c>();
    const Clock::time_point start = Clock::now();
    orm::LocalPlayer_c* player = nullptr;
    while (!(player = Player()) || player->GetSessionMemberCount() != count) {
        if (MillisecondsSince(start) > limit)
            return Fail("members: " + std::to_string(player ? player->GetSessionMemberCount() : 0) + " after " +
                        std::to_string(limit) + " ms");
        Frame();
    }
    Say("members " + std::to_string(count) + " ms=" + std::to_string(MillisecondsSince(start)));
    for (int i = 0; i < player->GetSessionMemberCount(); ++i)
        Say("member " + std::to_string(i) + " " + orm::ShownInLine(player->GetSessionMemberName(i).CStr()) +
            (player->IsSessionMemberOwner(i) ? " owner" : "") + (player->IsSessionMemberMe(i) ? " me" : ""));
    return 0;
}

int Peer::StoreSession(bool create, long milliseconds) {
    const Clock::time_point start = Clock::now();
    while (!Player()) {
        if (MillisecondsSince(start) > milliseconds) return Fail("no local player");
        Frame();
    }
    if (create) Player()->CreateSession("lockstep", orm::kSessionPublic, 4, nullptr);
    long searched = -1000;
    while (!Player()->IsInSession()) {
        if (MillisecondsSince(start) > milliseconds) return Fail("no session");
        if (!create && MillisecondsSince(start) - searched >= 500) {
            if (Player()->GetSearchResultCount() > 0) Player()->JoinSearchedSession(0, nullptr);
            orm::SessionSearchParams_s params;
            Player()->SearchSessions(&params);
            searched = MillisecondsSince(start);
        }
        Frame();
    }
    Say("session " + std::to_string(MillisecondsSince(start)));
    return 0;
}

int Peer::Mesh(long milliseconds, long untilPairs) {
    const StopSignalScope catchStop;
    if (!mesh) mesh = std::make_unique<orm::MeshSession_c>();
    orm::Array<orm::NetUserIdPair_s> pairs;
    const Clock::time_point start = Clock::now();
    i32 reported = 0;
    for (long call = 1; MillisecondsSince(start) < milliseconds && reported != untilPairs && !g_stopRequested; ++call) {
        mesh->Update();
        mesh->GetConnectedPairs(&pairs);
        if (pairs.Size() != reported) {
            reported = pairs.Size();
            Say("pairs " + std::to_string(reported) + " at " + std::to_string(call));
        }
        Frame();
    }
    Say("mesh pairs=" + std::to_string(reported) + " host=" + (mesh->IsHost() ? "1" : "0") + " owner=" +
        mesh->GetOwnerId().GetDisplayName().CStr());
    return 0;
}

// SIZE bytes from VALUE: one run of 64 random bytes in sixteen, the rest runs
// of one byte, so that zlib makes about a fifteenth of them.
std::vector<uint8_t> BigPayload(uint32_t size, uint32_t value) {
    std::vector<uint8_t> data(size);
    uint32_t x = value * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = (i / 64) % 16 ? static_cast<uint8_t>(i / 64) : static_cast<uint8_t>(x >> 24);
    }
    return data;
}

orm::NetUserId_s ConfiguredPlayer(const std::string& name) {
    const orm::ConfigVar_c* var = orm::GetConfigSystem()->FindVar(name.c_str(), "OrmNetService");
    return orm::NetUserId_s::FromText(var ? var->text.CStr() : "");
}

int Peer::SendBig(const std::vector<std::string>& args) {
    if (args.size() < 2) return Fail("send-big:PLAYER,SIZE,VALUE");
    const uint32_t size = static_cast<uint32_t>(Number(args, 1, 1000));
    const uint32_t value = static_cast<uint32_t>(Number(args, 2, 1));
    const Clock::time_point start = Clock::now();
    while (!Manager()) {
        if (MillisecondsSince(start) > 10000) return Fail("send-big: no connection manager");
        Frame();
    }
    orm::P2PConnectionRef to = Manager()->GetConnection(ConfiguredPlayer(args[0]));
    while (!to || !to->IsUsable()) {
        if (MillisecondsSince(start) > 10000) return Fail("send-big: no link to " + args[0]);
        Frame();
    }
    const std::vector<uint8_t> data = BigPayload(size, value);
    Manager()->SendBigData(to, netpeer::kBigDataId, value, data.data(), size, true);
    if (!link) link = to;
    Say("big sent " + std::to_string(size) + " " + std::to_string(value));
    return 0;
}

int Peer::ExpectBig(const std::vector<std::string>& args) {
    const uint32_t size = static_cast<uint32_t>(Number(args, 0, 1000));
    const uint32_t value = static_cast<uint32_t>(Number(args, 1, 1));
    const long limit = Number(args, 2, 30000);
    const Clock::time_point start = Clock::now();
    std::vector<uint8_t> message;
    while (MillisecondsSince(start) < limit) {
        while (bigInbox && bigInbox->Take(&message)) {
            uint32_t gotValue = 0;
            std::memcpy(&gotValue, message.data() + 8, 4);
            bigByValue[gotValue] = std::move(message);
        }
        auto it = bigByValue.find(value);
        if (it != bigByValue.end()) {
            const std::vector<uint8_t>& m = it->second;
            uint32_t gotSize = 0;
            std::memcpy(&gotSize, m.data() + 12, 4);
            const bool intact = gotSize == size && m.size() == size + 16u &&
                                std::memcmp(m.data() + 16, BigPayload(size, value).data(), size) == 0;
            Say(std::string(intact ? "big ok " : "big bad ") + std::to_string(gotSize) + " " + std::to_string(value) +
                " ms=" + std::to_string(MillisecondsSince(start)));
            return intact ? 0 : 1;
        }
        Frame();
    }
    return Fail("expect-big: nothing arrived");
}

int Peer::Listen(const std::vector<std::string>& args) {
    if (args.size() < 1) return Fail("listen:ID,MS");
    const uint32_t id = static_cast<uint32_t>(std::strtoul(args[0].c_str(), nullptr, 16));
    netpeer::Inbox inbox({id});
    const Clock::time_point start = Clock::now();
    const int wanted = Number(args, 2, 0);
    int seen = 0;
    Clock::time_point last = start;
    std::vector<uint8_t> message;
    while (MillisecondsSince(start) < Number(args, 1, 5000)) {
        while (inbox.Take(&message)) {
            char line[64];
            std::snprintf(line, sizeof(line), "message %08x %zu", id, message.size());
            Say(line);
            if (++seen == wanted) last = Clock::now();
        }
        if (wanted > 0 && seen >= wanted && MillisecondsSince(last) >= 500) break;
        Frame();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    orm::Engine_c* engine = orm::GetEngine();
    engine->Init(argc, argv);
    int status = 0;
    {
        Peer peer;
        int steps = 0;
        for (int i = 1; i < argc && status == 0; ++i) {
            if (std::strchr(argv[i], '=')) continue;
            const std::string step = argv[i];
            const size_t colon = step.find(':');
            status = peer.Step(step.substr(0, colon), colon == std::string::npos ? "" : step.substr(colon + 1));
            ++steps;
            if (status == 0 && peer.sessionError != 0) {
                char code[16];
                std::snprintf(code, sizeof(code), "%08x", static_cast<unsigned>(peer.sessionError));
                status = Fail("the session failed (error 0x" + std::string(code) + ")");
            }
        }
        if (steps == 0) {
            std::fprintf(stderr, "usage: netpeer [name=value ...] STEP...\n");
            status = 2;
        }
        peer.link.Reset();
    }
    orm::ShutdownEngine();
    return status;
}
