// The seam under every UDP socket of the game: a non-blocking IPv4 datagram
// socket whose traffic can be impaired and recorded for tests.
//
//   VARROW_NET_IMPAIR="loss=0.1,reorder=0.25,delay=20,dup=0.01,seed=7"
//     Each datagram sent is dropped with probability loss; otherwise sent once,
//     or twice with probability dup; each copy waits delay milliseconds, and
//     with probability reorder a further max(delay, 10) ms, so that later ones
//     overtake it. The choices come from a generator seeded with seed, so a run
//     repeats them. Held datagrams leave when the socket is next used.
//   VARROW_NET_PCAP=FILE
//     Every datagram that leaves or arrives is written to FILE as a pcap record
//     (link type raw IPv4: an IPv4 header, a UDP header, the payload).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace netsock {

// An IPv4 address and port in host byte order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const Endpoint& o) const { return address == o.address && port == o.port; }
};

// "a.b.c.d" to a host-order address; false when the text is not one.
bool ParseAddress(const char* text, uint32_t* address);
std::string FormatEndpoint(const Endpoint& endpoint);

class Impairment;

class DatagramSocket {
public:
    static constexpr size_t kMaxDatagram = 65507;

    DatagramSocket();
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // Opens and binds (address 0: any; port 0: one the system picks). False,
    // with the reason in *error, when the socket cannot be made, made
    // non-blocking or bound; the socket is closed again then.
    bool Open(uint32_t address, uint16_t port, std::string* error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // The bound address and port.
    Endpoint GetLocalEndpoint() const { return m_local; }

    // Sends one datagram (through the impairment). False when the system
    // refused it at once; a datagram the impairment drops counts as sent.
    bool SendTo(const Endpoint& to, const void* data, size_t size);
    // The next waiting datagram: its size (a larger one is cut to the
    // capacity), or -1 when none waits or the socket failed.
    long ReceiveFrom(void* buffer, size_t capacity, Endpoint* from);
    // Sends held datagrams whose time has come (SendTo and ReceiveFrom do).
    void Pump();

private:
    bool SendNow(const Endpoint& to, const void* data, size_t size);

    int m_fd = -1;
    Endpoint m_local;
    std::unique_ptr<Impairment> m_impairment;
};

}  // namespace netsock
