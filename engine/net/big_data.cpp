/*
 * Moves large payloads between peers over reliable P2P messages. SendBigData records an outgoing
 * transfer and compresses it with zlib, on a job or inline when there is no job manager. SendStep,
 * under the outgoing lock, slices finished compressions into chunks carrying id, value, compressed
 * size and inflated size, within each connection's send budget. OnChunk validates incoming chunks
 * and appends them to a record per connection, id and value, with caps on open transfers and held
 * bytes. CollectCompleted inflates finished records into messages with a 16-byte delivered header
 * and tracks them until only this manager still references them.
 */
#include "engine/net/big_data.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/core/allocator.h"
#include "engine/core/callback.h"
#include "engine/core/fnv.h"
#include "engine/net/big_data_pending.h"
#include "engine/net/net_clock.h"
#include "engine/net/p2p_message_handlers.h"

namespace orm {
namespace {

// The largest single incoming allocation seen by any manager; it only grows.
std::atomic<u64> g_largestIncoming{0};

// Bounds the refused list across all connections; entries unseen for five seconds are forgotten.
constexpr i32 kMaxRefused = 64;
constexpr u32 kRefusedForgetMilliseconds = 5000;

// memcpy avoids alignment requirements; values stay in host byte order.
u32 ReadU32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteU32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// {id; sequence 0; kind 3, length 16; value; size}: the head of a delivered message.
void WriteDeliveredHeader(u8* p, u32 id, u32 value, u32 size) {
    const P2PMessageHeader_s h = P2PMessageHeader_s::Make(id, kP2PKindReliable, 16);
    std::memcpy(p, &h, sizeof(h));
    WriteU32(p + 8, value);
    WriteU32(p + 12, size);
}

// On a lost race compare_exchange_weak reloads seen, and the loop retries only while size is still
// larger.
void NoteAllocation(u64 size) {
    u64 seen = g_largestIncoming.load();
    while (size > seen && !g_largestIncoming.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

// While job is busy the compression may still rewrite data, size and inflatedSize, so SendStep
// skips the record and the destructor waits.
struct OrmBigNetDataManager_c::Outgoing {
    u8* data = nullptr;
    i32 size = 0;          // compressed size once compressed
    u32 inflatedSize = 0;  // 0 until compressed
    u8 owned = 0;
    u8 failed = 0;         // compression failed: dropped unsent
    i32 sent = 0;
    u32 id = 0;
    u32 value = 0;
    P2PConnectionRef connection;
    JobCounter_c job;
};

// Chunks are copied after the header in arrival order, so for uncompressed data the buffer itself
// becomes the delivered message.
struct OrmBigNetDataManager_c::Incoming {
    u8* buffer = nullptr;  // 16-byte delivered header, then the compressed data
    u32 received = 0;
    u32 total = 0;
    u32 inflatedSize = 0;
    u32 id = 0;
    u32 value = 0;
    P2PConnectionRef connection;
};

u32 BigDataChunkId(const char* platformName) {
    // The chained hash makes the chunk message id depend on the platform name.
    return Fnv1HashString("ChunkPacket_s", Fnv1HashString(platformName));
}

OrmBigNetDataManager_c::OrmBigNetDataManager_c(P2PPlatform_c* platform, const char* platformName)
    : m_platform(platform), m_chunkId(BigDataChunkId(platformName)) {
    // OnChunk is registered under the chunk id here and unregistered in the destructor after the
    // outgoing records are freed.
    RegisterP2PMessageHandler(m_chunkId, new CallbackClassP1<OrmBigNetDataManager_c, const P2PMessageRecvData_s*>(
                                             this, &OrmBigNetDataManager_c::OnChunk));
}

OrmBigNetDataManager_c::~OrmBigNetDataManager_c() {
    {
        ScopedCriticalSection_c lock(m_outgoingLock);
        for (Outgoing* r : m_outgoing) {
            // The job writes into the record, so it must finish before the record is freed.
            r->job.Wait();
            FreeOutgoing(r);
        }
        m_outgoing.Free();
    }
    UnregisterP2PMessageHandlerOf(m_chunkId, this);
    ScopedCriticalSection_c lock(m_incomingLock);
    for (Incoming* r : m_incoming) {
        EngineFree(r->buffer);
        delete r;
    }
    m_incoming.Free();
    m_delivered.Free();
    m_refused.Free();
}

void OrmBigNetDataManager_c::FreeOutgoing(Outgoing* record) {
    if (record->owned) EngineFree(record->data);
    delete record;
}

// Replaces the data with a compressed copy: inflatedSize keeps the original size and size becomes
// the compressed length; e.g. 100000 bytes compressing to 30000 leave size 30000 and inflatedSize
// 100000. A zlib failure or failed allocation sets failed, and SendStep then drops the transfer.
// The original data is freed only if owned.
void OrmBigNetDataManager_c::CompressJob(void* user, i32) {
    auto* r = static_cast<Outgoing*>(user);
    const uLong bound = compressBound(static_cast<uLong>(r->size));
    u8* compressed = static_cast<u8*>(EngineMalloc(static_cast<u32>(bound)));
    uLongf length = bound;
    const int result =
        compressed ? compress2(compressed, &length, r->data, static_cast<uLong>(r->size), 9) : Z_MEM_ERROR;
    if (r->owned) EngineFree(r->data);
    r->inflatedSize = static_cast<u32>(r->size);
    r->data = compressed;
    r->owned = 1;
    r->size = static_cast<i32>(length);
    r->failed = result != Z_OK;
}

void OrmBigNetDataManager_c::SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size,
                                         bool copy) {
    // A null connection, missing data for a nonzero size, or a size above kBigDataMaxSize drops
    // the call silently.
    if (!connection || (size > 0 && !data) || size > kBigDataMaxSize) return;
    {
        ScopedCriticalSection_c lock(m_outgoingLock);
        // A transfer already queued with the same id, value and connection makes this call a
        // no-op.
        for (Outgoing* r : m_outgoing)
            if (r->id == id && r->value == value && r->connection == connection) return;
    }
    auto* r = new Outgoing();
    r->size = static_cast<i32>(size);
    r->owned = copy ? 1 : 0;
    // With copy the record owns a private copy of at least one byte. Without copy, the caller's
    // data must stay valid until compression has run.
    if (copy) {
        r->data = static_cast<u8*>(EngineMalloc(size ? size : 1));
        if (!r->data) {  // the heap refused: the transfer is dropped
            delete r;
            return;
        }
        if (size) std::memcpy(r->data, data, size);
    } else {
        r->data = static_cast<u8*>(const_cast<void*>(data));
    }
    r->id = id;
    r->value = value;
    r->connection = std::move(connection);
    {
        ScopedCriticalSection_c lock(m_outgoingLock);
        m_outgoing.PushBack(r);
    }
    if (JobManager_c* jobs = GetJobManager())
        jobs->AddJob(4, &OrmBigNetDataManager_c::CompressJob, r, 0, &r->job, "BigNetDataCompress");
    else
        CompressJob(r, 0);
}

void OrmBigNetDataManager_c::SendStep() {
    ScopedCriticalSection_c lock(m_outgoingLock);
    // Bytes given to each connection during this step.
    Array<std::pair<P2PConnection_c*, i32>> given;
    // Finds or adds this connection's tally; the reference is used before the next call can grow
    // the array.
    auto givenTo = [&given](P2PConnection_c* c) -> i32& {
        for (auto& g : given)
            if (g.first == c) return g.second;
        given.PushBack({c, 0});
        return given.Back().second;
    };
    u8 chunk[kBigDataChunkHeader + kBigDataMaxChunk];
    bool sentSomething = true;
    // Each pass gives each ready transfer at most one chunk, and passes repeat until one sends
    // nothing, so transfers on a connection share its budget in turn.
    while (sentSomething) {
        sentSomething = false;
        for (i32 i = 0; i < m_outgoing.Size();) {
            Outgoing* r = m_outgoing[i];
            CountBigNetDataPending();
            if (r->job.IsBusy()) {
                ++i;
                continue;
            }
            // Failed compressions and transfers to closed connections are freed without sending
            // more.
            bool finished = r->failed || r->connection->GetState() == kP2PStateClosed;
            if (!finished) {
                i32& toConnection = givenTo(r->connection.Get());
                // Only 85% of the budget is used, minus what this step already gave the
                // connection; e.g. a budget of 20000 allows 17000, and after a 16000-byte chunk
                // 1000 remain before the header is subtracted.
                const i32 allowance = static_cast<i32>(static_cast<double>(r->connection->GetSendBudget()) * 0.85) - toConnection;
                const i32 space = allowance - static_cast<i32>(kBigDataChunkHeader);
                if (space > 0 && r->sent < r->size) {
                    // The chunk is the smallest of the maximum chunk size, the rest of the
                    // transfer and the space left.
                    const i32 n = std::min({static_cast<i32>(kBigDataMaxChunk), r->size - r->sent, space});
                    const u32 length = kBigDataChunkHeader + static_cast<u32>(n);
                    const P2PMessageHeader_s h = P2PMessageHeader_s::Make(m_chunkId, kP2PKindReliable, length);
                    std::memcpy(chunk, &h, sizeof(h));
                    WriteU32(chunk + 8, r->id);
                    WriteU32(chunk + 12, r->value);
                    WriteU32(chunk + 16, static_cast<u32>(r->size));
                    WriteU32(chunk + 20, r->inflatedSize);
                    std::memcpy(chunk + kBigDataChunkHeader, r->data + r->sent, static_cast<size_t>(n));
                    m_platform->SendMessage(r->connection, P2PMessageBuffer_c::FromBytes(chunk, length));
                    r->sent += n;
                    toConnection += n;
                    sentSomething = true;
                }
                // Once every byte has been handed to the platform, the record is freed.
                finished = r->sent >= r->size;
            }
            if (finished) {
                FreeOutgoing(r);
                m_outgoing.EraseAt(i);
            } else {
                ++i;
            }
        }
    }
}

// Counts each open transfer's buffer with its header, the inflated message it will become, and the
// delivered messages still referenced elsewhere; OnChunk checks its need with the same formula.
u64 OrmBigNetDataManager_c::HeldFor(const P2PConnection_c* connection) const {
    u64 held = 0;
    for (const Incoming* in : m_incoming)
        if (in->connection.Get() == connection)
            held += u64(in->total) + 16 + (in->inflatedSize ? u64(in->inflatedSize) + 16 : 0);
    for (const Delivered& d : m_delivered)
        if (d.connection == connection) held += d.bytes;
    return held;
}

// A message referenced only by this list has been released by its consumer and stops counting
// against its peer.
void OrmBigNetDataManager_c::ForgetDispatched() {
    for (i32 i = 0; i < m_delivered.Size();) {
        if (m_delivered[i].message->GetRefCount() == 1)
            m_delivered.EraseAtUnordered(i);
        else
            ++i;
    }
}

// Returns true for a chunk of a refused transfer and subtracts its bytes from what remains. The
// entry is dropped when this chunk reaches the end or the total is smaller than the remainder;
// e.g. 700 remaining, then a chunk of 400 leaves 300 and a chunk of 300 erases it. Expired entries
// are purged along the way.
bool OrmBigNetDataManager_c::SkipRefused(const P2PConnection_c* connection, u32 id, u32 value, u32 total, u32 n) {
    const u32 now = NetTickCount();
    for (i32 i = 0; i < m_refused.Size();) {
        Refused& f = m_refused[i];
        // The unsigned difference stays correct when the tick counter wraps.
        if (now - f.lastSeen > kRefusedForgetMilliseconds) {
            m_refused.EraseAt(i);
            continue;
        }
        if (f.connection != connection || f.id != id || f.value != value) {
            ++i;
            continue;
        }
        if (n >= f.remaining || total < f.remaining) {
            m_refused.EraseAt(i);
        } else {
            f.remaining -= n;
            f.lastSeen = now;
        }
        return true;
    }
    return false;
}

void OrmBigNetDataManager_c::Refuse(const P2PConnection_c* connection, u32 id, u32 value, u32 total, u32 n) {
    if (n >= total) return;  // nothing more of it will come
    // A connection keeps at most as many refused transfers as open ones; its
    // oldest is forgotten first.
    i32 count = 0, oldest = -1;
    // Finds the connection's first entry, which is its oldest, and counts its entries.
    for (i32 i = 0; i < m_refused.Size(); ++i) {
        if (m_refused[i].connection != connection) continue;
        if (oldest < 0) oldest = i;
        ++count;
    }
    if (count >= kBigDataMaxIncoming)
        m_refused.EraseAt(oldest);
    else if (m_refused.Size() >= kMaxRefused)  // of all connections, gone ones too
        m_refused.EraseAt(0);
    // remaining is what is still to come after this chunk.
    m_refused.PushBack({connection, id, value, total - n, NetTickCount()});
}

void OrmBigNetDataManager_c::NoteDropped(const char* why) {
    ++m_dropped;
    const u32 now = NetTickCount();
    // After the first log, at most one line a second; the count printed includes the drops in
    // between.
    if (m_droppedLogged != 0 && now - m_lastDropLog < 1000u) return;
    std::fprintf(stderr, "big data: a chunk from a peer is dropped (%s); %llu dropped so far\n", why,
                 static_cast<unsigned long long>(m_dropped));
    m_droppedLogged = m_dropped;
    m_lastDropLog = now;
}

void OrmBigNetDataManager_c::OnChunk(const P2PMessageRecvData_s* data) {
    // Unreliable chunks or chunks without a connection are ignored without being counted as
    // dropped.
    if (!data->connection || !data->IsReliable()) return;
    ScopedCriticalSection_c lock(m_incomingLock);
    const u32 length = data->GetLength();
    if (length < kBigDataChunkHeader) return NoteDropped("shorter than its header");
    // The declared length must fit within the received bytes, so the reads below stay in bounds.
    if (length > data->size) return NoteDropped("longer than the bytes received");
    const u8* m = data->message;
    const u32 id = ReadU32(m + 8), value = ReadU32(m + 12), total = ReadU32(m + 16), inflated = ReadU32(m + 20);
    const u32 n = length - kBigDataChunkHeader;
    const P2PConnection_c* connection = data->connection;
    Incoming* r = nullptr;
    i32 open = 0;
    // One pass finds the matching transfer and counts the peer's open ones for the bound below.
    for (Incoming* in : m_incoming) {
        if (in->connection.Get() != connection) continue;
        ++open;
        if (in->id == id && in->value == value) r = in;
    }
    if (!r) {
        if (SkipRefused(connection, id, value, total, n)) return NoteDropped("its transfer was refused");
        // Sizes are checked before anything is allocated.
        if (total > kBigDataMaxSize || inflated > kBigDataMaxSize || (inflated != 0 && total > compressBound(inflated)))
            return NoteDropped("sizes out of bounds");
        if (n > total) return NoteDropped("data past its total");
        ForgetDispatched();
        // E.g. total 1000 with inflated 4000 needs 1016 + 4016 = 5032 bytes.
        const u64 need = u64(total) + 16 + (inflated ? u64(inflated) + 16 : 0);
        // Over either bound the transfer is remembered as refused, so its later chunks are skipped
        // without new allocation attempts.
        if (open >= kBigDataMaxIncoming || HeldFor(connection) + need > kBigDataMaxPeerBytes) {
            Refuse(connection, id, value, total, n);
            return NoteDropped("the peer's transfers are at their bound");
        }
        u8* buffer = static_cast<u8*>(EngineMalloc(total + 16));
        if (!buffer) {
            Refuse(connection, id, value, total, n);
            return NoteDropped("no memory for it");
        }
        r = new Incoming();
        r->buffer = buffer;
        NoteAllocation(static_cast<u64>(total) + 16);
        WriteDeliveredHeader(r->buffer, id, value, total);
        r->total = total;
        r->inflatedSize = inflated;
        r->id = id;
        r->value = value;
        r->connection = P2PConnectionRef(data->connection);
        m_incoming.PushBack(r);
    }
    // Later chunks must repeat the first chunk's sizes and must not overrun the buffer.
    if (total != r->total || inflated != r->inflatedSize || n > r->total - r->received)
        return NoteDropped("disagrees with its transfer");
    std::memcpy(r->buffer + 16 + r->received, m + kBigDataChunkHeader, n);
    r->received += n;
}

// Hands out each completed transfer once. Compressed data is inflated into a new buffer and the
// compressed one is freed; a failed allocation or a size mismatch drops the transfer silently.
void OrmBigNetDataManager_c::CollectCompleted(Array<P2PMessagePair_s>& list) {
    ScopedCriticalSection_c lock(m_incomingLock);
    ForgetDispatched();
    for (i32 i = 0; i < m_incoming.Size();) {
        Incoming* r = m_incoming[i];
        CountBigNetDataPending();
        if (r->received == r->total) {
            u8* message = r->buffer;
            u64 bytes = u64(r->total) + 16;
            bool deliver = true;
            if (r->inflatedSize != 0) {
                message = static_cast<u8*>(EngineMalloc(r->inflatedSize + 16));
                bytes = u64(r->inflatedSize) + 16;
                deliver = message != nullptr;  // a refused allocation drops the transfer
                if (message) {
                    NoteAllocation(bytes);
                    WriteDeliveredHeader(message, r->id, r->value, r->inflatedSize);
                    uLongf size = r->inflatedSize;
                    const int result = uncompress(message + 16, &size, r->buffer + 16, r->total);
                    // Success alone is not enough: the inflated size must match exactly.
                    deliver = result == Z_OK && size == r->inflatedSize;
                    if (!deliver) EngineFree(message);
                }
                EngineFree(r->buffer);
            }
            if (deliver) {
                // m_delivered keeps one reference, so the bytes count against the peer until the
                // consumer releases its own.
                P2PMessageBufferRef buffer = P2PMessageBuffer_c::Adopt(message);
                m_delivered.PushBack({r->connection.Get(), buffer, bytes});
                list.PushBack({r->connection, std::move(buffer)});
            }
            delete r;
            m_incoming.EraseAt(i);
        } else if (r->connection->GetState() == kP2PStateClosed) {
            EngineFree(r->buffer);
            delete r;
            m_incoming.EraseAt(i);
        } else {
            ++i;
        }
    }
}

i32 OrmBigNetDataManager_c::GetIncomingCount() {
    ScopedCriticalSection_c lock(m_incomingLock);
    return m_incoming.Size();
}

u64 OrmBigNetDataManager_c::GetHeldBytes(const P2PConnection_c* connection) {
    ScopedCriticalSection_c lock(m_incomingLock);
    ForgetDispatched();
    return HeldFor(connection);
}

u64 OrmBigNetDataManager_c::GetDroppedChunks() {
    ScopedCriticalSection_c lock(m_incomingLock);
    return m_dropped;
}

// No lock is needed because the value is atomic and shared by all managers.
u64 OrmBigNetDataManager_c::GetLargestIncomingAllocation() { return g_largestIncoming.load(); }

}  // namespace orm
