// Big-data transfers: data larger than a message (8,191 bytes) is compressed
// with zlib on a worker job, sent in chunk messages that fit one packet, paced
// by the connection's budget (at most 85 % of it a tick), gathered on the other
// side, inflated and delivered as one message with the sender's id:
//
//   0  8  header: the id, sequence 0, kind 3, length 16 (the data not counted)
//   8  4  the sender's value
//   12 4  data size
//   16 .. the data
//
// Every platform owns one manager; its chunk messages have the id FNV-1 of the
// platform's name continued over "ChunkPacket_s". A transfer is (id, value,
// connection) on both sides.
//
// What arrives is checked before anything is allocated: a chunk shorter than
// its 24-byte header, one whose data would run past its stated total, or one
// disagreeing with the transfer's first chunk is dropped; a transfer claiming
// more than kBigDataMaxSize bytes (compressed or inflated), or more compressed
// bytes than zlib could make of the inflated size, is refused. Each connection
// has a budget: at most kBigDataMaxIncoming transfers open, and at most
// kBigDataMaxPeerBytes held for it (the compressed totals of its open
// transfers, the inflated sizes they will deliver, and its delivered messages
// not yet dispatched); a transfer that would go past either is refused, and the
// rest of its chunks are skipped (until none came for five seconds). A refused
// allocation refuses the transfer. A
// transfer that does not inflate to its stated size is dropped, as is one whose
// compression failed. Dropped chunks are logged, at most one line a second.
#pragma once
#include "engine/core/array.h"
#include "engine/core/critical_section.h"
#include "engine/core/job_manager.h"
#include "engine/core/types.h"
#include "engine/net/p2p_message.h"
#include "engine/net/p2p_platform.h"

namespace orm {

constexpr u32 kBigDataChunkHeader = 24;
constexpr u32 kBigDataMaxChunk = 1076;
constexpr u32 kBigDataMaxSize = 16u << 20;  // 16 MiB, compressed or inflated
constexpr i32 kBigDataMaxIncoming = 4;      // open incoming transfers a connection
// Bytes held for one connection's incoming transfers: three of the largest.
constexpr u64 kBigDataMaxPeerBytes = 3ull * kBigDataMaxSize;

// The chunk message id of a platform name.
u32 BigDataChunkId(const char* platformName);

class OrmBigNetDataManager_c {
public:
    OrmBigNetDataManager_c(P2PPlatform_c* platform, const char* platformName);
    ~OrmBigNetDataManager_c();
    OrmBigNetDataManager_c(const OrmBigNetDataManager_c&) = delete;
    OrmBigNetDataManager_c& operator=(const OrmBigNetDataManager_c&) = delete;

    // Main thread. A transfer with the same id and value to the connection
    // still outgoing makes this one be dropped.
    void SendBigData(P2PConnectionRef connection, u32 id, u32 value, const void* data, u32 size, bool copy);
    // Network thread, at the end of the platform's update.
    void SendStep();
    // Network thread, from the platform's collection.
    void CollectCompleted(Array<P2PMessagePair_s>& list);

    u32 GetChunkId() const { return m_chunkId; }
    i32 GetIncomingCount();
    // Bytes held for the connection's incoming transfers (see the budget above).
    u64 GetHeldBytes(const P2PConnection_c* connection);
    // Chunks dropped so far (malformed, refused, or of a refused transfer).
    u64 GetDroppedChunks();
    // The largest buffer any manager allocated for an incoming transfer (tests).
    static u64 GetLargestIncomingAllocation();

private:
    struct Outgoing;
    struct Incoming;
    // An inflated message handed to the incoming list: its bytes count for the
    // connection until the dispatch has let go of it (only this holds it).
    struct Delivered {
        const P2PConnection_c* connection;
        P2PMessageBufferRef message;
        u64 bytes;
    };
    // A refused transfer: its chunks are skipped until `remaining` bytes passed,
    // or until none came for a while (its connection may be gone).
    struct Refused {
        const P2PConnection_c* connection;
        u32 id;
        u32 value;
        u32 remaining;
        u32 lastSeen;  // tick of its last chunk
    };
    static void CompressJob(void* user, i32 data);
    void OnChunk(const P2PMessageRecvData_s* data);
    static void FreeOutgoing(Outgoing* record);
    // Under the incoming lock.
    u64 HeldFor(const P2PConnection_c* connection) const;
    void ForgetDispatched();
    bool SkipRefused(const P2PConnection_c* connection, u32 id, u32 value, u32 total, u32 n);
    void Refuse(const P2PConnection_c* connection, u32 id, u32 value, u32 total, u32 n);
    void NoteDropped(const char* why);

    P2PPlatform_c* m_platform;
    u32 m_chunkId;
    CriticalSection_c m_outgoingLock;
    Array<Outgoing*> m_outgoing;
    CriticalSection_c m_incomingLock;
    Array<Incoming*> m_incoming;
    Array<Delivered> m_delivered;  // inflated messages handed on, until dispatched
    Array<Refused> m_refused;      // transfers whose remaining chunks are skipped
    u64 m_dropped = 0;
    u64 m_droppedLogged = 0;
    u32 m_lastDropLog = 0;
};

}  // namespace orm
