/*
 * Builds and checks message runs. RunSizes turns a seed into a repeatable list of lengths, and
 * MakeRunMessage lays out one message as a header, its index, a CRC-32 and filler bytes. Inbox
 * registers a callback for each of its ids and queues copies of what arrives until Take drains
 * them in order. MessageRun::Take then checks each drained message: reliable ones must come in
 * index order at their expected length, and each unreliable one may arrive once. Counter tallies
 * messages under its ids and can send each back under another id; both classes unregister every id
 * when destroyed.
 */
#include "tools/netpeer/message_run.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/core/callback.h"
#include "engine/net/p2p_connection_manager.h"
#include "engine/net/p2p_message_handlers.h"

namespace netpeer {

std::vector<uint32_t> RunSizes(uint32_t count, uint32_t seed) {
    std::mt19937 random(seed);
    // Drawing the logarithm and taking exp gives sizes spread log-uniformly over 1 to 8191.
    std::uniform_real_distribution<double> logSize(0.0, std::log(8191.0));
    const uint32_t fixed[] = {16, 1092, 1100, 1101, 8191};
    std::vector<uint32_t> sizes(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A value is drawn for every index, including the first five fixed ones, so the sizes from
        // index 5 on follow the same stream for a given seed.
        const uint32_t drawn = static_cast<uint32_t>(std::exp(logSize(random)));
        // The floor of 16 leaves room for the header, index and CRC.
        sizes[i] = i < 5 ? fixed[i] : std::max<uint32_t>(16, std::min<uint32_t>(8191, drawn));
    }
    return sizes;
}

std::vector<uint8_t> MakeRunMessage(uint32_t id, uint32_t index, uint32_t length) {
    std::vector<uint8_t> m(length);
    const orm::P2PMessageHeader_s h = orm::P2PMessageHeader_s::Make(
        id, id == kRunUnreliableId ? orm::kP2PKindUnreliable : orm::kP2PKindReliable, length);
    std::memcpy(m.data(), &h, 8);
    std::memcpy(m.data() + 8, &index, 4);
    // The filler depends on both index and position. For example, index 2 at byte 16 gives 262 +
    // 272 + 0 = 534, which is stored as 22.
    for (uint32_t i = 16; i < length; ++i) m[i] = static_cast<uint8_t>(index * 131 + i * 17 + (i >> 8));
    // The CRC covers bytes 16 onward, so length must be at least 16; every size RunSizes gives is.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, m.data() + 16, length - 16));
    std::memcpy(m.data() + 12, &crc, 4);
    return m;
}

Inbox::Inbox(std::vector<uint32_t> ids) : m_ids(std::move(ids)) {
    for (uint32_t id : m_ids)
        orm::RegisterP2PMessageHandler(
            id, new orm::CallbackClassP1<Inbox, const orm::P2PMessageRecvData_s*>(this, &Inbox::OnMessage));
}

Inbox::~Inbox() {
    for (uint32_t id : m_ids) orm::UnregisterP2PMessageHandlerOf(id, this);
}

void Inbox::OnMessage(const orm::P2PMessageRecvData_s* data) {
    uint32_t length = data->GetLength();
    // A big-data message of 16 bytes carries, at offset 12, the count of bytes that follow, and
    // they are copied with it.
    if (data->GetHeader().id == kBigDataId && length == 16) {  // a delivered big message: the data follows
        uint32_t size = 0;
        std::memcpy(&size, data->message + 12, 4);
        length += size;
    }
    m_waiting.emplace_back(data->message, data->message + length);
}

bool Inbox::Take(std::vector<uint8_t>* message) {
    // Once everything has been taken, the queue is emptied and restarts at 0.
    if (m_next >= m_waiting.size()) {
        m_waiting.clear();
        m_next = 0;
        return false;
    }
    *message = std::move(m_waiting[m_next++]);
    return true;
}

MessageRun::MessageRun(uint32_t count, uint32_t seed) : m_sizes(RunSizes(count, seed)), m_unreliableSeen(count, false) {}

void MessageRun::Take(const std::vector<uint8_t>& message) {
    const uint8_t* bytes = message.data();
    const orm::P2PMessageHeader_s& h = *reinterpret_cast<const orm::P2PMessageHeader_s*>(bytes);
    if (h.id == kRunDoneId) {
        m_peerDone = true;
        return;
    }
    const uint32_t length = h.GetLength();
    uint32_t index = 0, crc = 0;
    if (length < 16) {
        // Only the first failure is kept; later ones leave it unchanged.
        if (m_failure.empty()) m_failure = "a message of " + std::to_string(length) + " bytes";
        return;
    }
    std::memcpy(&index, bytes + 8, 4);
    std::memcpy(&crc, bytes + 12, 4);
    const bool intact = crc == static_cast<uint32_t>(crc32(0, bytes + 16, length - 16));
    if (h.id == kRunUnreliableId) {
        // An index past the run or one already seen counts as a failure, as does a bad CRC.
        if (!intact || index >= m_unreliableSeen.size() || m_unreliableSeen[index]) {
            if (m_failure.empty()) m_failure = "unreliable message " + std::to_string(index) + " broken or repeated";
            return;
        }
        m_unreliableSeen[index] = true;
        ++m_unreliable;
        return;
    }
    // A reliable message must be exactly the next one due, at its drawn size. For example, if
    // index 4 arrives while 3 is due, that is recorded as a failure and m_next stays at 3.
    if (m_next >= m_sizes.size() || index != m_next || length != m_sizes[m_next] || !intact) {
        if (m_failure.empty())
            m_failure = "reliable message " + std::to_string(index) + " (" + std::to_string(length) +
                        " bytes) where " + std::to_string(m_next) + " was due" + (intact ? "" : ", corrupt");
        return;
    }
    ++m_next;
    m_bytes += length;
}

}  // namespace netpeer

namespace netpeer {

Counter::Counter(std::vector<uint32_t> ids) : m_ids(std::move(ids)) {
    for (uint32_t id : m_ids)
        orm::RegisterP2PMessageHandler(
            id, new orm::CallbackClassP1<Counter, const orm::P2PMessageRecvData_s*>(this, &Counter::OnMessage));
}

Counter::~Counter() {
    for (uint32_t id : m_ids) orm::UnregisterP2PMessageHandlerOf(id, this);
}

void Counter::EchoAs(uint32_t id, orm::P2PConnectionRef link) {
    m_echoId = id;
    m_echoLink = std::move(link);
}

void Counter::OnMessage(const orm::P2PMessageRecvData_s* data) {
    const uint32_t length = data->GetLength();
    ++m_messages;
    m_bytes += length;
    // Bytes 8 to 15 are read as one 64-bit word.
    if (length >= 16) std::memcpy(&m_lastWord, data->message + 8, 8);
    if (m_echoId && m_echoLink) {
        std::vector<uint8_t> copy(data->message, data->message + length);
        // Only the copy's id changes before it is queued on the echo link.
        reinterpret_cast<orm::P2PMessageHeader_s*>(copy.data())->id = m_echoId;
        data->manager->QueueMessage(m_echoLink, reinterpret_cast<const orm::P2PMessageHeader_s*>(copy.data()));
    }
}

}  // namespace netpeer
