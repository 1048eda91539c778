// netpeer's message runs: numbered, checksummed messages of known sizes sent
// both ways at once and checked on arrival.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/p2p_connection.h"
#include "engine/net/p2p_message.h"

namespace netpeer {

constexpr uint32_t kRunReliableId = 0xC0DE0001;
constexpr uint32_t kRunUnreliableId = 0xC0DE0002;
constexpr uint32_t kRunDoneId = 0xC0DE0003;

// The total length of reliable message `index` of a run with the seed: the
// first five are 16, 1,092, 1,100, 1,101 and 8,191, the rest log-uniform.
std::vector<uint32_t> RunSizes(uint32_t count, uint32_t seed);
// Message `index` of the given total length: header, index, CRC-32 of the
// bytes after the CRC, then bytes that depend on the index.
std::vector<uint8_t> MakeRunMessage(uint32_t id, uint32_t index, uint32_t length);

class MessageRun {
public:
    MessageRun(uint32_t count, uint32_t seed);
    ~MessageRun();

    // The first failure seen, or "".
    const std::string& Failure() const { return m_failure; }
    bool ReceivedAll() const { return m_next == m_sizes.size(); }
    bool PeerDone() const { return m_peerDone; }
    uint32_t Unreliable() const { return m_unreliable; }
    uint64_t Bytes() const { return m_bytes; }
    uint32_t Count() const { return static_cast<uint32_t>(m_sizes.size()); }

private:
    void OnMessage(const orm::P2PMessageRecvData_s* data);

    std::vector<uint32_t> m_sizes;
    size_t m_next = 0;
    std::vector<bool> m_unreliableSeen;
    uint32_t m_unreliable = 0;
    uint64_t m_bytes = 0;
    bool m_peerDone = false;
    std::string m_failure;
};

}  // namespace netpeer
