/*
 * Writes every datagram passed to RecordDatagram into one pcap file, framed as a raw IPv4 packet
 * with a UDP header. A process-wide Writer opens the file on first use and writes the global
 * header. Each record then takes the mutex, builds the 28 header bytes, and writes the record
 * header, headers and payload before flushing.
 */
#include "lib/netsock/pcap_writer.h"

#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/std_string.h"

namespace netsock {
namespace {

constexpr uint32_t kLinkTypeIpv4 = 228;

struct Writer {
    std::mutex mutex;
    FILE* file = nullptr;
    uint16_t ipId = 0;

    Writer() {
        const char* path = std::getenv("VARROW_NET_PCAP");
        if (!path || !*path) return;
        file = std::fopen(path, "wb");
        if (!file) {
            std::fprintf(stderr, "netsock: cannot write VARROW_NET_PCAP file %s\n", orm::ShownInLine(path).c_str());
            return;
        }
        // Global header: magic, version 2.4, zone 0, accuracy 0, snap length, link type.
        const uint32_t header[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, kLinkTypeIpv4};
        std::fwrite(header, sizeof(header), 1, file);
        std::fflush(file);
    }
};

Writer& W() {
    // It is allocated once and never deleted, so it is not destroyed during static teardown.
    static Writer* writer = new Writer();
    return *writer;
}

// Big-endian, as the IP and UDP header fields require.
void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void Put32(unsigned char* p, uint32_t v) {
    Put16(p, v >> 16);
    Put16(p + 2, v);
}

}  // namespace

void RecordDatagram(const Endpoint& from, const Endpoint& to, const void* data, size_t size) {
    Writer& w = W();
    if (!w.file) return;
    // 65507 keeps the total (payload plus 28 header bytes) within the 16-bit IP length of 65535.
    if (size > 65507) size = 65507;
    unsigned char ip[28] = {};
    const uint32_t total = static_cast<uint32_t>(size) + 28;
    // ipId is incremented under the lock, so concurrent senders get distinct ids.
    std::lock_guard<std::mutex> lock(w.mutex);
    ip[0] = 0x45;
    Put16(ip + 2, total);
    Put16(ip + 4, w.ipId++);
    ip[8] = 64;  // time to live
    ip[9] = 17;  // UDP
    Put32(ip + 12, from.address);
    Put32(ip + 16, to.address);
    uint32_t sum = 0;
    // Ones'-complement sum over the 20-byte IP header while its checksum field is still zero, with
    // carries folded back into the low 16 bits.
    for (int i = 0; i < 20; i += 2) sum += (static_cast<uint32_t>(ip[i]) << 8) | ip[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    Put16(ip + 10, ~sum & 0xFFFF);
    Put16(ip + 20, from.port);
    Put16(ip + 22, to.port);
    Put16(ip + 24, static_cast<uint32_t>(size) + 8);  // checksum 0: none (IPv4)
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // Seconds, microseconds, captured length and original length, in host byte order like the
    // global header, whose magic lets readers detect that order.
    const uint32_t record[4] = {static_cast<uint32_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec), total, total};
    std::fwrite(record, sizeof(record), 1, w.file);
    std::fwrite(ip, sizeof(ip), 1, w.file);
    std::fwrite(data, 1, size, w.file);
    std::fflush(w.file);
}

}  // namespace netsock
