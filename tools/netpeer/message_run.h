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
constexpr uint32_t kFloodDataId = 0xC0DE0010;
constexpr uint32_t kFloodProgressId = 0xC0DE0011;
constexpr uint32_t kPingId = 0xC0DE0020;
constexpr uint32_t kPongId = 0xC0DE0021;
constexpr uint32_t kBigDataId = 0xB16DA7A0;

// Counts what arrives under some ids: messages, bytes, and the last payload
// word (a progress report's byte count, a pong's index).
class Counter {
public:
    explicit Counter(std::vector<uint32_t> ids);
    ~Counter();
    uint64_t Messages() const { return m_messages; }
    uint64_t Bytes() const { return m_bytes; }
    uint64_t LastWord() const { return m_lastWord; }
    // Answers every message with a copy under another id (echo), when set.
    void EchoAs(uint32_t id, orm::P2PConnectionRef link);

private:
    void OnMessage(const orm::P2PMessageRecvData_s* data);
    std::vector<uint32_t> m_ids;
    uint64_t m_messages = 0, m_bytes = 0, m_lastWord = 0;
    uint32_t m_echoId = 0;
    orm::P2PConnectionRef m_echoLink;
};

// The total length of reliable message `index` of a run with the seed: the
// first five are 16, 1,092, 1,100, 1,101 and 8,191, the rest log-uniform.
std::vector<uint32_t> RunSizes(uint32_t count, uint32_t seed);
// Message `index` of the given total length: header, index, CRC-32 of the
// bytes after the CRC, then bytes that depend on the index.
std::vector<uint8_t> MakeRunMessage(uint32_t id, uint32_t index, uint32_t length);

// Keeps copies of what arrives under some ids until a step takes them, so that
// nothing the peer sends before this side's step begins is lost.
class Inbox {
public:
    explicit Inbox(std::vector<uint32_t> ids);
    ~Inbox();
    bool Take(std::vector<uint8_t>* message);

private:
    void OnMessage(const orm::P2PMessageRecvData_s* data);
    std::vector<uint32_t> m_ids;
    std::vector<std::vector<uint8_t>> m_waiting;
    size_t m_next = 0;
};

class MessageRun {
public:
    MessageRun(uint32_t count, uint32_t seed);
    // One message of the run's ids, header first.
    void Take(const std::vector<uint8_t>& message);

    // The first failure seen, or "".
    const std::string& Failure() const { return m_failure; }
    bool ReceivedAll() const { return m_next == m_sizes.size(); }
    bool PeerDone() const { return m_peerDone; }
    uint32_t Unreliable() const { return m_unreliable; }
    uint64_t Bytes() const { return m_bytes; }
    uint32_t Count() const { return static_cast<uint32_t>(m_sizes.size()); }

private:
    std::vector<uint32_t> m_sizes;
    size_t m_next = 0;
    std::vector<bool> m_unreliableSeen;
    uint32_t m_unreliable = 0;
    uint64_t m_bytes = 0;
    bool m_peerDone = false;
    std::string m_failure;
};

}  // namespace netpeer
