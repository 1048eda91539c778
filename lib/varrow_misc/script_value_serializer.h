// ScriptValueSerializer: one script value, with everything it reaches, as a
// byte stream and back (the script type "ScriptValueSerializer").
//
// A stream is a version word ('G','S','v',20 read as a number in memory order,
// written big-endian: 14 76 53 47) and one tagged value: a 16-bit big-endian
// tag, then the type's payload (numbers big-endian, floats single precision).
// Tables, strings, arrays and typed arrays carry a reference id (16 bits, 32
// once the numbering has passed 65535): the first time an object is written
// its id is followed by its body, afterwards the id alone refers back to it.
// The numbering lives in the serializer and goes on from call to call until
// Clear, so a reader rebuilds what a writer wrote when both make the same
// calls in the same order.
//
//   tag  type          payload
//   0    int           32-bit integer
//   1    float         float
//   2    vector        x, y, z
//   3    vector4       four floats (a new vector4 each read)
//   4    table         id; count; when not 0, flags (bit 0: one key type,
//                      bit 1: one value type), the shared tags, then the pairs
//                      in iteration order (a bare payload on a one-type side)
//   5    string        id; 32-bit length, bytes, NUL
//   6    array         id; count; when not 0, a flag (1: one element type),
//                      its tag, then the elements (bare payloads when 1)
//   7    int64         64-bit integer
//   8    WString       16-bit length, code units (no id)
//   9    RawBuffer     32-bit length, bytes (no id)
//   10   null          nothing
//   11   colortype     r, g, b, a as 16-bit numbers
//   12-14 array_int, array_float, array_int64: id; count; the elements
//   250  vertex array  capacity, count, buffer count, format code, layout,
//                      usage, bounding box, the VRAM manager's id (no body:
//                      it must have been Map'ped on both sides), the vertices
//
// Streams are outside input: every count and length is checked against the
// bytes left before anything is reserved, nesting is capped, and a back
// reference must name an object of its tag's kind; a read that fails on any
// of these yields null.
#pragma once
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "script/gmVariable.h"

class gmMachine;

namespace varrow_misc {

class BinaryStreamer;

// Object identity -> id (0: none), with open addressing: writing looks every
// object up.
class SerializerIdentityMap {
public:
    i32 Find(const void* key) const;
    void Set(const void* key, i32 id);
    void Clear();

private:
    size_t Slot(const void* key) const;

    std::vector<std::pair<const void*, i32>> m_slots;
    size_t m_count = 0;
};

class ScriptValueSerializer : public common::StrongHandledObject<ScriptValueSerializer> {
public:
    static constexpr u32 kCurrentVersion = 20;
    // Tables and arrays nest at most this deep, written or read.
    static constexpr i32 kMaxDepth = 256;
    // Elements whose payload takes no bytes (an array of nulls) are not
    // bounded by the stream's length: at most this many in all the reads of
    // one serializer until Clear (it keeps what it read alive that long), so
    // that a few bytes cannot make and zero megabytes of elements.
    static constexpr u32 kMaxEmptyElements = 1u << 18;
    // The staging memory a read vertex array may take.
    static constexpr u64 kMaxVertexBytes = u64(64) << 20;

    explicit ScriptValueSerializer(bool wideIds = false) : m_wideIds(wideIds) {}

    // The version word of version k.
    static u32 VersionWord(u32 version);

    // Writes the version word and the value at the streamer's position. A
    // value that has no writer (a function, another bound type, a wide string
    // of more than 65,535 units) is written as null and named in error; the
    // stream is whole either way. False when the streamer refused the bytes.
    bool Serialize(gmMachine* machine, const gmVariable& value, BinaryStreamer& out, std::string* error = nullptr);
    // Serialize into a byte vector (appended).
    void SerializeTo(gmMachine* machine, const gmVariable& value, std::vector<u8>& out, std::string* error = nullptr);
    // One value read from a memory streamer at its position (which advances
    // past what was read); null for too few bytes, a version not accepted, or
    // a damaged stream, with the reason in error (emptied on success).
    gmVariable Deserialize(gmMachine* machine, BinaryStreamer& in, std::string* error = nullptr);
    gmVariable DeserializeFrom(gmMachine* machine, const u8* bytes, size_t count, size_t* consumed = nullptr,
                               std::string* error = nullptr);

    // Accepts the versions min(n, 20) .. 20 besides the current one.
    void SetAllowReadVersion(i32 n);
    // Enters an object without writing it: later writes refer to it by id and
    // later reads resolve the id to it. The id, or 0 for a value type.
    i32 Map(gmMachine* machine, const gmVariable& value);
    // Back to a new serializer's state without wide ids (and the whole
    // allowance of elements without bytes).
    void Clear();

    // The script values this serializer keeps alive (for the collector).
    const std::vector<gmVariable>& KeptObjects() const { return m_kept; }
    i32 NextId() const { return m_nextId; }
    bool WideIds() const { return m_wideIds; }

private:
    friend class SerializerWriter;
    friend class SerializerReader;

    // The next id for a new object (advancing, wide from past 65535).
    i32 TakeId();
    void Keep(gmMachine* machine, const gmVariable& value);
    // Enters an object under an id, both ways.
    void Enter(i32 id, const void* identity, const gmVariable& value);
    // The object of an id, or null.
    const gmVariable* ObjectOf(i32 id) const;

    i32 m_nextId = 1;
    SerializerIdentityMap m_objectToId;
    std::vector<gmVariable> m_idToObject;  // by id; null where none
    bool m_wideIds = false;
    std::vector<gmVariable> m_kept;
    std::vector<u32> m_allowedVersions;
    // Elements of no bytes the reads may still make.
    u32 m_emptyLeft = kMaxEmptyElements;
};

// The program's map between stored tags and script type ids. Filled when the
// script type is registered; reset at scripting teardown, after which every
// tag reads as null until it is filled again.
void FillSerializerTypeRegistry(gmMachine* machine);
void ResetSerializerTypeRegistry();

// The script type "ScriptValueSerializer" (K.NewScriptValueSerializer); fills
// the type registry first.
void RegisterScriptValueSerializerLib(gmMachine* machine);

}  // namespace varrow_misc
