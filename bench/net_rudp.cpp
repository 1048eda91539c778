// The reliable transport between two processes on 127.0.0.1 and 127.0.0.2
// (netpeer over the store stand-in's channel): throughput of 8,191-byte
// reliable messages and the round trip of 64-byte ones, on a clean link and at
// 10 % loss (the socket seam's impairment), beside iperf3's TCP throughput and
// a TCP ping-pong on the same addresses. Each case runs once; the figures are
// counters:
//   goodput_MiBps   message bytes a second delivered over the last 5 seconds
//   ceiling_s       seconds until the sender's rate reached 2 MiB/s (-1: never)
//   rtt_median_ms   median round trip
// and, in the process, what accepting reliable packets costs the network
// thread: 239 datagrams of 137 header-only packets (the most a datagram holds)
// handed to a connection in order and newest first, and 2,048 packets (well
// within what a connection holds ahead of a gap) newest first, each case
// followed by the delivery of what became deliverable. Counters:
//   delivered       messages delivered (per case)
//   per_packet      seconds a packet handed over (printed as 60n: 60 ns)
#include <arpa/inet.h>
#include <fcntl.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/net_processes.h"
#include "engine/net/net_user_id.h"
#include "engine/net/p2p_message.h"
#include "engine/net/rudp_connection.h"

namespace {

const std::string kNetpeer = std::string(BENCH_BIN_DIR) + "/netpeer";

using benchnet::Process;
using benchnet::Spawn;
using benchnet::WaitFor;

// mkdtemp fills in the XXXXXX of pattern in place. On failure the folder falls back to /tmp.
std::string TempFolder() {
    char pattern[] = "/tmp/varrow-bench-rudp-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

// Both peers share one store folder but get their own user and loopback address.
std::vector<std::string> Env(const std::string& folder, const char* user, const char* address, bool lossy) {
    std::vector<std::string> env = {"VARROW_STORE_DIR=" + folder + "/store", std::string("VARROW_STORE_USER=") + user,
                                    std::string("VARROW_STORE_ADDR=") + address};
    // The two processes get different impairment seeds (3 for ann, 5 for bob).
    if (lossy) env.push_back(std::string("VARROW_NET_IMPAIR=loss=0.1,seed=") + (user[0] == 'a' ? "3" : "5"));
    return env;
}

// Runs STEP_A on ann and STEP_B on bob after they connect; their outputs.
std::pair<std::string, std::string> Pair(const std::string& stepA, const std::string& stepB, bool lossy) {
    const std::string folder = TempFolder();
    // Both processes are started before either is waited for. Each is told to connect to the
    // other, and both outputs are read after both exit.
    Process a = Spawn({kNetpeer, "signin", "connect:bob,30000", stepA}, Env(folder, "ann", "127.0.0.1", lossy), folder + "/a");
    Process b = Spawn({kNetpeer, "signin", "connect:ann,30000", stepB}, Env(folder, "bob", "127.0.0.2", lossy), folder + "/b");
    std::pair<std::string, std::string> out{WaitFor(a), WaitFor(b)};
    std::filesystem::remove_all(folder);
    return out;
}

// Collects the lines shaped "tag n value" whose first word is tag. For example, "second 7 2097152"
// with tag "second" yields (7, 2097152.0). Other lines are skipped.
std::vector<std::pair<long, double>> Lines(const std::string& out, const std::string& tag) {
    std::vector<std::pair<long, double>> v;
    std::istringstream in(out);
    std::string word;
    long n;
    double value;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        if (l >> word && word == tag && l >> n >> value) v.emplace_back(n, value);
    }
    return v;
}

void Flood(benchmark::State& state, bool lossy) {
    const long seconds = 20;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Ann floods for 20 seconds while bob sinks for the same time. The iteration time is the
        // wall time of the whole pair.
        auto [a, b] = Pair("flood:" + std::to_string(seconds), "sink:" + std::to_string(seconds), lossy);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const auto perSecond = Lines(b, "second");
        double last = 0;
        int counted = 0;
        // Averages the last five per-second figures, walking from the end. With fewer lines it
        // averages those present.
        for (auto it = perSecond.rbegin(); it != perSecond.rend() && counted < 5; ++it, ++counted) last += it->second;
        state.counters["goodput_MiBps"] = counted ? last / counted / 1048576.0 : 0.0;
        double ceiling = -1;
        // The first rate line at or above 0.99 × 2,097,152 = 2,076,180.48 bytes a second gives
        // ceiling_s. If none reaches it, the value stays -1.
        for (auto [s, rate] : Lines(a, "rate"))
            if (rate >= 0.99 * 2097152.0) {
                ceiling = static_cast<double>(s);
                break;
            }
        state.counters["ceiling_s"] = ceiling;
        if (perSecond.empty()) state.SkipWithError("no flood figures (is netpeer built?)");
    }
}

void Ping(benchmark::State& state, bool lossy) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto [a, b] = Pair("ping:300,64", "echo:60", lossy);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const size_t at = a.find("rtt median=");
        if (at == std::string::npos) {
            state.SkipWithError("no round-trip figures");
            continue;
        }
        // 11 is the length of "rtt median=", so strtod starts at the number.
        state.counters["rtt_median_ms"] = std::strtod(a.c_str() + at + 11, nullptr);
    }
}

void BM_RudpThroughputClean(benchmark::State& state) { Flood(state, false); }
void BM_RudpThroughputLoss10(benchmark::State& state) { Flood(state, true); }
void BM_RudpRoundTripClean(benchmark::State& state) { Ping(state, false); }
void BM_RudpRoundTripLoss10(benchmark::State& state) { Ping(state, true); }
// Each case runs once under manual time, so the reported time is the measured wall time of that
// run.
BENCHMARK(BM_RudpThroughputClean)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RudpThroughputLoss10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RudpRoundTripClean)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RudpRoundTripLoss10)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// closed and the number handed to iperf3.
u_short FreePort(const char* address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

void BM_Iperf3TcpThroughput(benchmark::State& state) {
    if (std::system("command -v iperf3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("iperf3 is not installed");
        return;
    }
    for (auto _ : state) {
        const std::string folder = TempFolder();
        const std::string port = std::to_string(FreePort("127.0.0.2"));
        // -1 makes the iperf3 server exit after one client, so WaitFor(server) returns.
        Process server = Spawn({"/usr/bin/iperf3", "-s", "-1", "-B", "127.0.0.2", "-p", port}, {}, folder + "/s");
        // Gives the server time to listen before the client connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Process client = Spawn({"/usr/bin/iperf3", "-c", "127.0.0.2", "-B", "127.0.0.1", "-p", port, "-t", "5", "-J"}, {},
                               folder + "/c");
        const std::string json = WaitFor(client);
        WaitFor(server);
        std::filesystem::remove_all(folder);
        const size_t received = json.find("\"sum_received\"");
        // Searching after "sum_received" picks the receiver-side total, not an earlier
        // bits_per_second.
        const size_t at = received == std::string::npos ? received : json.find("\"bits_per_second\":", received);
        if (at == std::string::npos) {
            state.SkipWithError("iperf3 gave no figure");
            continue;
        }
        // 18 is the length of "\"bits_per_second\":". The value is converted from bits to bytes to
        // MiB, so 8,388,608,000 bits/s becomes 1000 MiB/s.
        state.counters["goodput_MiBps"] = std::strtod(json.c_str() + at + 18, nullptr) / 8.0 / 1048576.0;
        // The time is the 5-second test length passed with -t, not a measured time.
        state.SetIterationTime(5.0);
    }
}
BENCHMARK(BM_Iperf3TcpThroughput)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_TcpPingPong64(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    // Fills a with the port the kernel picked. The client below connects to that address.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    listen(listener, 1);
    // Echoes exactly 64 bytes at a time, gathering partial reads. It returns when recv reports
    // close or error.
    std::thread echo([listener] {
        const int c = accept(listener, nullptr, nullptr);
        char buffer[64];
        for (;;) {
            size_t got = 0;
            while (got < sizeof(buffer)) {
                const ssize_t n = recv(c, buffer + got, sizeof(buffer) - got, 0);
                if (n <= 0) {
                    close(c);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            send(c, buffer, sizeof(buffer), 0);
        }
    });
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &from.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    const int one = 1;
    // Disables Nagle's algorithm, so each 64-byte send goes out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    char buffer[64] = {};
    std::vector<double> rtts;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        send(fd, buffer, sizeof(buffer), 0);
        size_t got = 0;
        while (got < sizeof(buffer)) {
            const ssize_t n = recv(fd, buffer + got, sizeof(buffer) - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        rtts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Closing the client makes the echo thread's recv return 0, so the thread closes its end and
    // the join can finish.
    close(fd);
    echo.join();
    close(listener);
    std::sort(rtts.begin(), rtts.end());
    // Takes the element at size/2, the upper middle for even counts.
    if (!rtts.empty()) state.counters["rtt_median_ms"] = rtts[rtts.size() / 2];
}
BENCHMARK(BM_TcpPingPong64);

// ---- acceptance of reliable packets in any order (in the process) ----

orm::NetUserId_s BenchPeer() {
    orm::NetUserId_s id;
    id.type = orm::kNetUserIdText;
    // The id's text is the 15 characters of the address copied into payload.
    std::memcpy(id.payload, "127.9.9.9:50123", 15);
    return id;
}

// A connection synchronised with a peer whose initial sequence is `peerStart`.
orm::OrmRudpConnection_c* Synchronised(u16 peerStart) {
    auto* c = new orm::OrmRudpConnection_c(BenchPeer());
    c->AddRef();
    c->SetState(orm::kP2PStateConnected);
    // The handshake carries peerStart at byte 10 and the connection's own initial sequence at byte
    // 12, after the header. Handling it synchronises the connection.
    uint8_t hs[orm::kRudpHandshakeSize] = {};
    const orm::P2PMessageHeader_s h =
        orm::P2PMessageHeader_s::Make(orm::kP2PIdHandshake, orm::kP2PKindUnreliable, orm::kRudpHandshakeSize);
    std::memcpy(hs, &h, sizeof(h));
    const u16 own = c->GetOwnInitialSequence();
    std::memcpy(hs + 10, &peerStart, 2);
    std::memcpy(hs + 12, &own, 2);
    c->HandlePacket(reinterpret_cast<const orm::P2PMessageHeader_s*>(hs));
    return c;
}

// Hands `packets` header-only reliable packets after the peer's initial
// sequence to a connection, in order or newest first, 137 (a datagram) at a
// time, delivering after each datagram as the network thread does each tick.
void Accept(benchmark::State& state, int packets, bool newestFirst) {
    // Packet sequences run from peerStart + 1. For 2048 packets that is 1001..3048. For 239 × 137
    // = 32,743 packets the top is 33,743, still within u16.
    const u16 peerStart = 1000;
    int64_t delivered = 0;
    for (auto _ : state) {
        // Building and releasing the connection are paused, so only HandlePacket and PopMessages
        // are timed.
        state.PauseTiming();
        orm::OrmRudpConnection_c* c = Synchronised(peerStart);
        orm::Array<orm::P2PMessageBufferRef> out;
        state.ResumeTiming();
        for (int i = 0; i < packets; ++i) {
            // Newest first hands over sequence offsets packets-1 down to 0, so every packet but
            // the last arrives ahead of a gap.
            const int n = newestFirst ? packets - 1 - i : i;
            orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(0x0A0A0A0A, orm::kP2PKindReliable, 8);
            h.sequence = static_cast<u16>(peerStart + 1 + n);
            c->HandlePacket(&h);
            // Delivery runs after every 137th packet and after the last. For 2048 packets that is
            // 14 pops at i = 136, 273, ..., 1917, plus one at 2047.
            if (i % 137 == 136 || i == packets - 1) {
                c->PopMessages(out);
                delivered += out.Size();
                out.Clear();
            }
        }
        state.PauseTiming();
        c->SetState(orm::kP2PStateClosed);
        c->Release();
        state.ResumeTiming();
    }
    state.counters["delivered"] = static_cast<double>(delivered) / static_cast<double>(state.iterations());
    // kIsRate with kInvert turns packets per second into seconds per packet.
    state.counters["per_packet"] = benchmark::Counter(static_cast<double>(packets) * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 239 datagrams of 137 packets is 32,743 packets.
void BM_RudpAccept239DatagramsInOrder(benchmark::State& state) { Accept(state, 239 * 137, false); }
void BM_RudpAccept239DatagramsNewestFirst(benchmark::State& state) { Accept(state, 239 * 137, true); }
void BM_RudpAccept2048InOrder(benchmark::State& state) { Accept(state, 2048, false); }
void BM_RudpAccept2048NewestFirst(benchmark::State& state) { Accept(state, 2048, true); }
BENCHMARK(BM_RudpAccept239DatagramsInOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RudpAccept239DatagramsNewestFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RudpAccept2048InOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RudpAccept2048NewestFirst)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
