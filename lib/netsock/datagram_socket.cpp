/*
 * Runs a non-blocking IPv4 UDP socket that converts the host-order endpoints at the system
 * boundary. SendTo either sends at once or hands the datagram to an Impairment, which holds it
 * until Pump takes the due ones. SendTo and ReceiveFrom both pump. Every datagram the system
 * accepts or delivers goes through RecordDatagram. The impairment is made once in the constructor,
 * so it lasts across Open and Close.
 */
#include "lib/netsock/datagram_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "lib/netsock/impairment.h"
#include "lib/netsock/pcap_writer.h"

namespace netsock {
namespace {

// Uses a steady clock so due times of held datagrams do not jump when the wall clock changes.
uint64_t NowMilliseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(e.address);
    a.sin_port = htons(e.port);
    return a;
}

}  // namespace

// *address is left untouched unless inet_pton returns 1 for a valid dotted quad.
bool ParseAddress(const char* text, uint32_t* address) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    *address = ntohl(a.s_addr);
    return true;
}

std::string FormatEndpoint(const Endpoint& e) {
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", e.address >> 24, (e.address >> 16) & 0xFF,
                  (e.address >> 8) & 0xFF, e.address & 0xFF, e.port);
    return text;
}

DatagramSocket::DatagramSocket() {
    const ImpairmentSetting& setting = ProcessImpairment();
    if (setting.active) m_impairment = std::make_unique<Impairment>(setting);
}

DatagramSocket::~DatagramSocket() { Close(); }

bool DatagramSocket::Open(uint32_t address, uint16_t port, std::string* error) {
    // Reopening releases any earlier descriptor first.
    Close();
    const Endpoint wanted{address, port};
    auto fail = [&](const char* what) {
        // The message is built before Close, which could overwrite errno.
        if (error) *error = std::string(what) + " " + FormatEndpoint(wanted) + ": " + std::strerror(errno);
        Close();
        return false;
    };
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return fail("cannot make a UDP socket for");
    const int flags = ::fcntl(m_fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail("cannot make non-blocking the socket for");
    const sockaddr_in a = ToSockaddr(wanted);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) return fail("cannot bind");
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    // Reads back the port the system chose when port 0 was asked for.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return fail("cannot read the address of");
    m_local = Endpoint{ntohl(bound.sin_addr.s_addr), ntohs(bound.sin_port)};
    return true;
}

void DatagramSocket::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_local = Endpoint();
}

bool DatagramSocket::SendNow(const Endpoint& to, const void* data, size_t size) {
    const sockaddr_in a = ToSockaddr(to);
    ssize_t r;
    do {
        // Retries when interrupted by a signal; only datagrams the system accepted are recorded.
        r = ::sendto(m_fd, data, size, 0, reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    } while (r < 0 && errno == EINTR);
    if (r < 0) return false;
    RecordDatagram(m_local, to, data, size);
    return true;
}

void DatagramSocket::Pump() {
    if (!m_impairment || m_fd < 0 || m_impairment->HeldCount() == 0) return;
    // Send failures of held datagrams are not reported.
    for (const Impairment::Held& h : m_impairment->TakeDue(NowMilliseconds())) SendNow(h.to, h.data.data(), h.data.size());
}

bool DatagramSocket::SendTo(const Endpoint& to, const void* data, size_t size) {
    if (m_fd < 0 || size > kMaxDatagram) return false;
    if (!m_impairment) return SendNow(to, data, size);
    // Returns true once submitted, whatever the impairment later does with the datagram.
    m_impairment->Submit(NowMilliseconds(), to, data, size);
    Pump();
    return true;
}

long DatagramSocket::ReceiveFrom(void* buffer, size_t capacity, Endpoint* from) {
    if (m_fd < 0) return -1;
    Pump();
    sockaddr_in a{};
    socklen_t length = sizeof(a);
    ssize_t r;
    do {
        // Reset on each retry because recvfrom overwrites it.
        length = sizeof(a);
        // With MSG_TRUNC, Linux returns the datagram's real length even when it exceeds capacity.
        // The next lines cut that length back to capacity and record only the bytes kept.
        r = ::recvfrom(m_fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &length);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    const Endpoint source{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
    if (from) *from = source;
    const size_t got = static_cast<size_t>(r) < capacity ? static_cast<size_t>(r) : capacity;
    RecordDatagram(source, m_local, buffer, got);
    return static_cast<long>(got);
}

}  // namespace netsock
