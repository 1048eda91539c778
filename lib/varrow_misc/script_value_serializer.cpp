/*
 * Turns a script value into a big-endian byte stream and back: a version word, then values written
 * as a 16-bit tag followed by a payload. Tables, strings, arrays and typed arrays carry an object
 * id, so a shared or cyclic object is written in full once and afterwards only by its id. The
 * ScriptValueSerializer keeps the state that SerializerWriter and SerializerReader share: the id
 * counter, the identity map from object to id, the id-to-value list and the kept values. Map lets
 * both sides enter objects such as a VRAM manager under matching ids before any value is
 * processed. The program-wide TypeRegistry, filled by FillSerializerTypeRegistry, decides which
 * script types have a tag; a type with no tag goes out as null.
 */
#include "lib/varrow_misc/script_value_serializer.h"

#include <cstring>

#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/n_buffered_vertex_array.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_misc/wstring.h"
#include "script/gmBind.h"
#include "script/gmGarbageCollector.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmUserArray.h"
#include "script/gmUserArrayImpl.h"
#include "script/gmVector4.h"

namespace varrow_misc {

namespace {

// The tag values are part of the byte format. kTagCount sizes the tag table, and the reader treats
// any stored tag at or above it as null.
enum Tag : u16 {
    kTagInt = 0,
    kTagFloat = 1,
    kTagVector = 2,
    kTagVector4 = 3,
    kTagTable = 4,
    kTagString = 5,
    kTagArray = 6,
    kTagInt64 = 7,
    kTagWString = 8,
    kTagRawBuffer = 9,
    kTagNull = 10,
    kTagColor = 11,
    kTagArrayInt = 12,
    kTagArrayFloat = 13,
    kTagArrayInt64 = 14,
    kTagVertexArray = 250,
    kTagCount = 25000,
};

// Stored tag <-> script type id, for the whole program.
struct TypeRegistry {
    // Indexed by stored tag; an entry of 0 means the tag is not registered, and the reader then
    // returns null for it.
    std::vector<i32> tagToType = std::vector<i32>(kTagCount, 0);
    // Used by the writer; a type missing from this map is written as null.
    std::unordered_map<i32, u16> typeToTag;
};
// A function-local static, so there is one registry for the whole program; a fill for one machine
// replaces the entries of any earlier one.
TypeRegistry& Registry()
{
    static TypeRegistry registry;
    return registry;
}

// The engine's vertex formats of the stored format codes 0 to 8.
constexpr i32 kVertexFormats[] = {2, 17, 35, 18, 36, 28, 20, 21, 22};

// The object a value is known by: the script object for tables, strings and
// the script's own object types, the native object of a bound type.
const void* IdentityOf(const gmVariable& v)
{
    // Ints, floats and vectors have no identity and get nullptr, which the identity map never
    // stores.
    if (!v.IsReference() || !v.m_ref) return nullptr;
    // For bound types the native object is the key, so two script wrappers of the same native
    // object share one id.
    if (v.m_type >= GM_USER) return v.m_user->m_user;
    return v.m_ref;
}

// --- bytes out ---------------------------------------------------------------------

struct Out {
    std::vector<u8>& bytes;
    void U8(u8 v) { bytes.push_back(v); }
    void U16(u16 v)
    {
        const u8 b[2] = {u8(v >> 8), u8(v)};
        bytes.insert(bytes.end(), b, b + 2);
    }
    void U32(u32 v)
    {
        const u8 b[4] = {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)};
        bytes.insert(bytes.end(), b, b + 4);
    }
    // The high word goes first, so 64-bit values are big-endian too.
    void U64(u64 v)
    {
        U32(u32(v >> 32));
        U32(u32(v));
    }
    void F32(f32 f)
    {
        u32 v;
        // The float's bit pattern goes out unchanged.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Raw(const void* p, size_t n)
    {
        const u8* b = static_cast<const u8*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
};

}  // namespace

// --- writer ---------------------------------------------------------------------------

class SerializerWriter {
public:
    // One writer per SerializeTo call; ids and identities live in the serializer and carry over
    // between calls until Clear.
    SerializerWriter(ScriptValueSerializer& s, gmMachine* machine, std::vector<u8>& bytes)
        : m_s(s), m_machine(machine), m_out{bytes}
    {
    }

    // The tag a value is written with: null for a value that has no writer.
    u16 TagOf(const gmVariable& v) const
    {
        // Besides the type lookup, a WString longer than 65535 units (its length is written as a
        // u16) and a buffer or vertex array whose wrapper yields no object are demoted to null, so
        // Payload never dereferences a missing object.
        const auto& map = Registry().typeToTag;
        const auto found = map.find(v.m_type);
        if (found == map.end()) return kTagNull;
        if (found->second == kTagWString) {
            const GM_WString* w = GetWString(m_machine, v);
            if (!w || w->Length() > 0xFFFF) return kTagNull;
        }
        if (found->second == kTagRawBuffer && !StrongWrapper<RawBuffer>::FromVariable(m_machine, v)) return kTagNull;
        if (found->second == kTagVertexArray &&
            !StrongWrapper<plexa2d::NBufferedVertexArray>::FromVariable(m_machine, v))
            return kTagNull;
        return found->second;
    }

    void Value(const gmVariable& v)
    {
        // Value writes the tag and then the payload; Payload alone is used when a table or array
        // has declared one tag for all its elements.
        const u16 tag = TagOf(v);
        m_out.U16(tag);
        Payload(tag, v);
    }

    void Payload(u16 tag, const gmVariable& v)
    {
        switch (tag) {
            case kTagInt: m_out.U32(u32(v.m_int)); return;
            case kTagFloat: m_out.F32(v.m_float); return;
            case kTagVector: {
                f32 x, y, z;
                v.GetVector(x, y, z);
                m_out.F32(x), m_out.F32(y), m_out.F32(z);
                return;
            }
            case kTagVector4: {
                f32 q[4] = {};
                gmGetVector4(v, q);
                for (f32 f : q) m_out.F32(f);
                return;
            }
            case kTagTable: Table(v); return;
            case kTagString:
                // Only the first occurrence writes the length, the bytes and a trailing 0; the
                // reader skips that terminator.
                if (Ref(v)) {
                    const gmStringObject* s = v.GetStringObjectSafe();
                    m_out.U32(u32(s->GetLength()));
                    m_out.Raw(s->GetString(), size_t(s->GetLength()));
                    m_out.U8(0);
                }
                return;
            case kTagArray: Array(v); return;
            case kTagInt64: m_out.U64(u64(v.m_int64)); return;
            case kTagWString: {
                const std::u16string& text = GetWString(m_machine, v)->Text();
                m_out.U16(u16(text.size()));
                for (char16_t u : text) m_out.U16(u16(u));
                return;
            }
            case kTagRawBuffer: {
                const RawBuffer* b = StrongWrapper<RawBuffer>::FromVariable(m_machine, v);
                m_out.U32(b->Size());
                m_out.Raw(b->Data(), b->Size());
                return;
            }
            case kTagColor:
                for (int i = 0; i < 4; ++i) m_out.U16(v.ColorChannel(i));
                return;
            case kTagArrayInt: TypedArray<int>(v, [this](int x) { m_out.U32(u32(x)); }); return;
            case kTagArrayFloat: TypedArray<float>(v, [this](float x) { m_out.F32(x); }); return;
            case kTagArrayInt64: TypedArray<long long>(v, [this](long long x) { m_out.U64(u64(x)); }); return;
            case kTagVertexArray: VertexArray(v); return;
            default:
                // Every registered tag except kTagNull has its own case above, so only null
                // reaches here; a non-null value here had no writer, and its first such error is
                // recorded.
                if (!v.IsNull()) {
                    const char* name = m_machine ? m_machine->TypeNameOf(v.m_type) : nullptr;
                    Fail(v.m_type == StrongWrapper<GM_WString>::TypeId(m_machine)
                             ? "a WString of more than 65535 units cannot be written"
                             : std::string("a value of type ") + (name ? name : "?") + " cannot be written");
                }
                return;  // null
        }
    }

    // The first failure text, or empty when every value had a writer; SerializeTo hands it out.
    std::string m_error;

private:
    void Fail(const std::string& text)
    {
        if (m_error.empty()) m_error = text;
    }

    // Ids are 16 bits wide until the serializer switches to 32, and the reader follows the same
    // switch.
    void Id(i32 id, bool wide)
    {
        if (wide) m_out.U32(u32(id));
        else m_out.U16(u16(id));
    }

    // The object's id: true when it is new and its body follows.
    bool Ref(const gmVariable& v)
    {
        // A known object writes only its id. For a new one, wide is captured before TakeId: with
        // m_nextId at 65535 the id 65535 is taken and only then do ids become wide, so this id
        // still goes out in 16 bits, just as the reader reads it before its own TakeId.
        const void* key = IdentityOf(v);
        if (const i32 known = m_s.m_objectToId.Find(key)) {
            Id(known, m_s.m_wideIds);
            return false;
        }
        const bool wide = m_s.m_wideIds;
        const i32 id = m_s.TakeId();
        m_s.Enter(id, key, v);
        // Keeps the value in m_kept, so its address stays valid as a key while the serializer
        // holds it.
        m_s.Keep(m_machine, v);
        Id(id, wide);
        return true;
    }

    // A container past the nesting cap is written empty.
    bool TooDeep()
    {
        if (m_depth < ScriptValueSerializer::kMaxDepth) return false;
        Fail("values nest deeper than " + std::to_string(ScriptValueSerializer::kMaxDepth) + " levels");
        return true;
    }

    void Table(const gmVariable& v)
    {
        if (!Ref(v)) return;
        const gmTableObject* table = v.GetTableObjectSafe();
        if (TooDeep()) {
            m_out.U32(0);
            return;
        }
        // An empty table stops after its count, with no flags word.
        const u32 n = u32(table->Count());
        m_out.U32(n);
        if (n == 0) return;
        gmVariable key, value;
        i32 it = -2;
        u16 keyTag = 0, valueTag = 0;
        bool oneKey = true, oneValue = true, first = true;
        // The first pass finds out whether all keys share one tag and whether all values do. For
        // example, {1: "a", 2: "b"} gives flags 3, then kTagInt and kTagString, then each entry as
        // bare payloads.
        while (table->NextEntry(it, key, value)) {
            const u16 k = TagOf(key), t = TagOf(value);
            if (first) keyTag = k, valueTag = t, first = false;
            oneKey = oneKey && k == keyTag;
            oneValue = oneValue && t == valueTag;
        }
        m_out.U16(u16((oneKey ? 1 : 0) | (oneValue ? 2 : 0)));
        if (oneKey) m_out.U16(keyTag);
        if (oneValue) m_out.U16(valueTag);
        ++m_depth;
        // Reset, so the second pass walks the same entries from the start; it is also capped at
        // the count already written.
        it = -2;
        for (u32 i = 0; i < n && table->NextEntry(it, key, value); ++i) {
            Side(oneKey, keyTag, key);
            Side(oneValue, valueTag, value);
        }
        --m_depth;
    }

    // With a shared tag, only the payload goes out; otherwise each value carries its own tag.
    void Side(bool oneType, u16 tag, const gmVariable& v)
    {
        if (oneType) Payload(tag, v);
        else Value(v);
    }

    // Like Table, but with a single flag word (1 or 0) and the tag of element 0 as the candidate.
    void Array(const gmVariable& v)
    {
        if (!Ref(v)) return;
        gmUserArrayBase* base = gmGetUserArray(v, GM_ARRAY);
        const auto* array = static_cast<gmUserArray<gmVariable>*>(base);
        if (TooDeep()) {
            m_out.U32(0);
            return;
        }
        const i32 n = array->GetSize();
        m_out.U32(u32(n));
        if (n == 0) return;
        const gmVariable* e = array->Data();
        const u16 tag = TagOf(e[0]);
        bool one = true;
        // Stops at the first mismatch.
        for (i32 i = 1; i < n && one; ++i) one = TagOf(e[i]) == tag;
        m_out.U16(one ? 1 : 0);
        if (one) m_out.U16(tag);
        ++m_depth;
        for (i32 i = 0; i < n; ++i) Side(one, tag, e[i]);
        --m_depth;
    }

    // The elements are fixed-size numbers with no tags and no nesting, so there is no depth check.
    template <class T, class Put>
    void TypedArray(const gmVariable& v, Put put)
    {
        if (!Ref(v)) return;
        const auto* array = static_cast<gmUserArray<T>*>(gmGetUserArray(v));
        const i32 n = array->GetSize();
        m_out.U32(u32(n));
        const T* e = array->Data();
        for (i32 i = 0; i < n; ++i) put(e[i]);
    }

    // Vertex arrays get no id and each occurrence is written in full. The header is capacity,
    // count, buffer count, format code, layout flag, usage, 4 box floats and a manager id: 4 + 4 +
    // 1 + 1 + 1 + 1 + 16 + 2 = 30 bytes, the reader's minimum.
    void VertexArray(const gmVariable& v)
    {
        plexa2d::NBufferedVertexArray* a = StrongWrapper<plexa2d::NBufferedVertexArray>::FromVariable(m_machine, v);
        // When a format appears more than once, the last match wins.
        u8 code = 0;
        for (u8 c = 0; c < std::size(kVertexFormats); ++c)
            if (kVertexFormats[c] == a->format) code = c;
        m_out.U32(u32(a->capacity));
        m_out.U32(u32(a->count));
        m_out.U8(a->bufferCount);
        m_out.U8(code);
        m_out.U8(a->layoutMode == 1 ? 1 : 0);
        // Usages 2 to 9 are stored as 1 to 8; any other usage is stored as 0.
        m_out.U8(a->usage >= 2 && a->usage <= 9 ? u8(a->usage - 1) : 0);
        for (f32 f : a->boundingBox) m_out.F32(f);
        // The manager by id alone: both sides Map it.
        tyx::VramManager* manager = a->vramManager.Get();
        // The manager must have been entered with Map. Otherwise a fresh id goes only into the
        // identity map, not into the id list, so the reader cannot resolve it and fails.
        if (const i32 known = m_s.m_objectToId.Find(manager)) {
            Id(known, m_s.m_wideIds);
        } else {
            const bool wide = m_s.m_wideIds;
            const i32 id = m_s.TakeId();
            m_s.m_objectToId.Set(manager, id);
            Id(id, wide);
            Fail("the vertex array's VRAM manager was not mapped");
        }
        // The vertex data, read back as the array's own read does: through
        // the cursor, then the whole staging memory goes to the device again.
        a->cursor = a->staging;
        m_out.Raw(a->staging, size_t(a->count) * a->vertexSize);
        a->Upload();
    }

    ScriptValueSerializer& m_s;
    gmMachine* m_machine;
    Out m_out;
    i32 m_depth = 0;
};

// --- reader ---------------------------------------------------------------------------

class SerializerReader {
public:
    // Reads from bytes[pos] up to count; the ids it assigns come from the same serializer state
    // the writer used.
    SerializerReader(ScriptValueSerializer& s, gmMachine* machine, const u8* bytes, size_t count, size_t pos)
        : m_s(s), m_machine(machine), m_p(bytes), m_n(count), m_pos(pos)
    {
    }

    size_t Left() const { return m_n - m_pos; }
    size_t Position() const { return m_pos; }
    bool Failed() const { return m_failed; }
    // Why the read failed ("" while it has not).
    const std::string& Error() const { return m_error; }

    // Once failed, every read returns 0 without moving, so callers can test m_failed once after a
    // group of reads.
    bool Need(size_t k)
    {
        if (m_failed || Left() < k) {
            Fail("the stream ends inside a value");
            return false;
        }
        return true;
    }
    u8 U8() { return Need(1) ? m_p[m_pos++] : 0; }
    u16 U16()
    {
        if (!Need(2)) return 0;
        const u16 v = u16(m_p[m_pos] << 8 | m_p[m_pos + 1]);
        m_pos += 2;
        return v;
    }
    u32 U32()
    {
        if (!Need(4)) return 0;
        const u32 v = u32(m_p[m_pos]) << 24 | u32(m_p[m_pos + 1]) << 16 | u32(m_p[m_pos + 2]) << 8 | m_p[m_pos + 3];
        m_pos += 4;
        return v;
    }
    u64 U64()
    {
        const u64 high = U32();
        // The high word is read in its own statement. Inside one expression the two calls would be
        // unsequenced, and the halves could swap.
        return high << 32 | U32();
    }
    f32 F32()
    {
        const u32 v = U32();
        f32 f;
        std::memcpy(&f, &v, 4);
        return f;
    }

    gmVariable Value()
    {
        // An unreadable tag ends the value as null; Payload is not called.
        const u16 tag = U16();
        if (m_failed) return gmVariable();
        return Payload(tag);
    }

    gmVariable Payload(u16 tag)
    {
        // An unregistered tag or one out of range yields null and consumes no payload bytes.
        if (m_failed || tag >= kTagCount || Registry().tagToType[tag] == 0) return gmVariable();
        gmVariable v;
        switch (tag) {
            case kTagInt: v.SetInt(i32(U32())); break;
            case kTagFloat: v.SetFloat(F32()); break;
            case kTagVector: {
                // The initializers of one declaration run in order, so x, y and z are read in
                // stream order.
                const f32 x = F32(), y = F32(), z = F32();
                v.SetVector(x, y, z);
                break;
            }
            case kTagVector4: {
                f32 q[4];
                for (f32& f : q) f = F32();
                if (m_failed) break;
                // The vector object is made only once all 16 bytes have been read.
                gmUserObject* u = NewVector4Object(m_machine, q[0], q[1], q[2], q[3]);
                if (u) v = gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(u));
                break;
            }
            case kTagTable: return Table();
            case kTagString: return String();
            case kTagArray: return Array();
            case kTagInt64: v.SetInt64(i64(U64())); break;
            case kTagWString: {
                const u16 n = U16();
                // The bytes are checked before the string is allocated, so a bogus length cannot
                // allocate more than the stream holds.
                if (!Need(size_t(n) * 2)) break;
                std::u16string text(n, u'\0');
                for (u16 i = 0; i < n; ++i) text[i] = char16_t(U16());
                v = MakeWStringVariable(m_machine, new GM_WString(std::move(text)));
                break;
            }
            case kTagRawBuffer: {
                const u32 n = U32();
                // The byte count is checked against what is left before the buffer is built.
                if (!Need(n)) break;
                common::StrongHandle<RawBuffer> b(new RawBuffer(m_p + m_pos, n));
                m_pos += n;
                gmUserObject* u = StrongWrapper<RawBuffer>::Wrap(m_machine, b.Get());
                if (u) v = gmVariable::Object(u->m_userType, reinterpret_cast<gmObject*>(u));
                break;
            }
            case kTagColor: {
                u16 c[4];
                for (u16& x : c) x = U16();
                v.SetColor(c[0], c[1], c[2], c[3]);
                break;
            }
            case kTagArrayInt:
                // The element sizes of 4, 4 and 8 bytes feed the count check in TypedArray.
                return TypedArray<int>(GM_ARRAY_INT, 4, [this] { return int(U32()); });
            case kTagArrayFloat: return TypedArray<float>(GM_ARRAY_FLOAT, 4, [this] { return F32(); });
            case kTagArrayInt64:
                return TypedArray<long long>(GM_ARRAY_INT64, 8, [this] { return (long long)(U64()); });
            case kTagVertexArray: return VertexArray();
            default: break;  // null
        }
        // A payload that ran out of bytes partway gives null rather than a half-read value.
        return m_failed ? gmVariable() : v;
    }

private:
    // The first reason stays.
    gmVariable Fail(const std::string& why)
    {
        // Only the first reason is kept; later failures just keep m_failed set.
        if (!m_failed) m_error = why;
        m_failed = true;
        return gmVariable();
    }
    // A count of elements (or entries) the bytes left cannot hold.
    gmVariable TooMany(u32 n)
    {
        // Example: a count of 1000000 with 100 bytes left and 6-byte entries fails, because 100 /
        // 6 allows only 16.
        return Fail("a count of " + std::to_string(n) + " is more than the " + std::to_string(Left()) +
                    " bytes left can hold");
    }
    gmVariable TooDeep()
    {
        return Fail("values nest deeper than " + std::to_string(ScriptValueSerializer::kMaxDepth) + " levels");
    }

    // The width comes from the shared flag at the moment of reading; it matches the writer only if
    // both sides took ids in the same order.
    i32 Id() { return m_s.m_wideIds ? i32(U32()) : i32(U16()); }

    // Looks an id up: true with the known object in *known (which must be of
    // the given type), false when a body follows.
    bool Known(i32 id, i32 type, gmVariable* known)
    {
        // ObjectOf gives null for id 0 and for ids not yet entered, which means a body follows. On
        // a type mismatch the read fails but still returns true, so the caller stops and returns
        // null.
        const gmVariable* found = m_s.ObjectOf(id);
        if (!found) return false;
        if (found->m_type != type) Fail("reference " + std::to_string(id) + " names an object of another type");
        *known = *found;
        return true;
    }

    // Enters a new object under the reader's own next id.
    void Enter(const gmVariable& v)
    {
        // The id read from the stream is not used: the new object gets the next id from TakeId, so
        // both sides must number objects in the same order. The value is pushed to m_kept without
        // the grey step that Keep does.
        const i32 id = m_s.TakeId();
        m_s.Enter(id, IdentityOf(v), v);
        m_s.m_kept.push_back(v);
    }

    // The fewest bytes a payload of the tag takes (0 for null).
    static size_t MinPayload(u16 tag)
    {
        // Lower bounds for the count checks: 2 for an object whose body may be skipped after a
        // 16-bit id, 4 for a raw buffer's length, and 30 for a vertex-array header.
        switch (tag) {
            case kTagInt:
            case kTagFloat:
            case kTagRawBuffer: return 4;
            case kTagVector: return 12;
            case kTagVector4: return 16;
            case kTagInt64:
            case kTagColor: return 8;
            case kTagTable:
            case kTagString:
            case kTagArray:
            case kTagArrayInt:
            case kTagArrayFloat:
            case kTagArrayInt64:
            case kTagWString: return 2;
            case kTagVertexArray: return 30;
            default: return 0;
        }
    }
    // The fewest bytes an element or a table side takes.
    static size_t MinSide(bool oneType, u16 tag)
    {
        // With per-entry tags each side takes at least a 2-byte tag. With a shared tag that is
        // null or unregistered, a side takes 0 bytes.
        return oneType ? (tag < kTagCount && Registry().tagToType[tag] != 0 ? MinPayload(tag) : 0) : 2;
    }

    // Raises the depth for the lifetime of a loop and lowers it on every return path.
    struct Depth {
        explicit Depth(SerializerReader& r) : r(r) { ++r.m_depth; }
        ~Depth() { --r.m_depth; }
        SerializerReader& r;
    };

    gmVariable Table()
    {
        const i32 id = Id();
        gmVariable v;
        // A known id returns the existing table, which gives shared and cyclic references their
        // identity back.
        if (m_failed || Known(id, GM_TABLE, &v)) return m_failed ? gmVariable() : v;
        const u32 n = U32();
        // Past the cap only an empty table (as a writer leaves one there).
        if (n > 0 && m_depth >= ScriptValueSerializer::kMaxDepth) return TooDeep();
        // The table is created and entered before its entries, so an entry that refers back to it
        // finds it by id.
        gmTableObject* table = m_machine->NewTable();
        v = gmVariable::Table(table);
        Enter(v);
        if (m_failed || n == 0) return m_failed ? gmVariable() : v;
        const u16 flags = U16();
        const bool oneKey = flags & 1, oneValue = flags & 2;
        const u16 keyTag = oneKey ? U16() : 0, valueTag = oneValue ? U16() : 0;
        const size_t entry = MinSide(oneKey, keyTag) + MinSide(oneValue, valueTag);
        // Entries of nothing but nulls could not have been written.
        if (m_failed) return gmVariable();
        if (entry == 0) return Fail("a table of entries that are null on both sides");
        // Example: mixed keys (2 bytes) with int values (4 bytes) make 6 bytes per entry, so 60
        // bytes left allow at most 10 entries.
        if (n > Left() / entry) return TooMany(n);
        Depth depth(*this);
        for (u32 i = 0; i < n && !m_failed; ++i) {
            const gmVariable key = oneKey ? Payload(keyTag) : Value();
            const gmVariable value = oneValue ? Payload(valueTag) : Value();
            if (!m_failed) table->Set(m_machine, key, value);
        }
        return m_failed ? gmVariable() : v;
    }

    gmVariable String()
    {
        const i32 id = Id();
        gmVariable v;
        if (m_failed || Known(id, GM_STRING, &v)) return m_failed ? gmVariable() : v;
        const u32 n = U32();
        if (m_failed) return gmVariable();
        // There must also be room for the trailing terminator: n = 5 with only 5 bytes left fails.
        if (n > Left() || Left() - n < 1)
            return Fail("a string of " + std::to_string(n) + " bytes runs past the stream");
        gmStringObject* s = m_machine->NewString(reinterpret_cast<const char*>(m_p + m_pos), i32(n));
        // Moves past the terminator without checking its value.
        m_pos += size_t(n) + 1;
        if (!s) return Fail("no memory for a string of " + std::to_string(n) + " bytes");
        v = gmVariable::String(s);
        // Entered after its body; a string holds no references.
        Enter(v);
        return v;
    }

    gmVariable Array()
    {
        const i32 id = Id();
        gmVariable v;
        if (m_failed || Known(id, GM_ARRAY, &v)) return m_failed ? gmVariable() : v;
        const u32 n = U32();
        // The depth rule mirrors the writer: past the cap only a count of 0 is accepted.
        if (n > 0 && m_depth >= ScriptValueSerializer::kMaxDepth) return TooDeep();
        bool one = false;
        u16 tag = 0;
        size_t each = 0;
        if (n > 0) {
            one = U16() == 1;
            if (one) tag = U16();
            each = MinSide(one, tag);
            if (m_failed) return gmVariable();
            if (each == 0) {
                // Checked before anything is made: the serializer's whole
                // allowance, not the stream's length, bounds these.
                if (n > m_s.m_emptyLeft)
                    return Fail("an array of " + std::to_string(n) + " elements without bytes is more than the " +
                                std::to_string(m_s.m_emptyLeft) + " left of this serializer's " +
                                std::to_string(ScriptValueSerializer::kMaxEmptyElements));
                // m_emptyLeft is shared by every read until Clear resets it, so repeated arrays of
                // nulls cannot add up past kMaxEmptyElements.
                m_s.m_emptyLeft -= n;
            } else if (n > Left() / each) {
                return TooMany(n);
            }
        }
        gmUserArrayBase* array = m_failed ? nullptr : NewVariableArray(m_machine, i32(n));
        if (!array) return Fail("no memory for an array of " + std::to_string(n) + " elements");
        v = array->AsVariable();
        // Entered before its elements, so an element can refer to the array.
        Enter(v);
        // Elements of one type without payload read as null, which every
        // element of the new array already is.
        if (each == 0) return v;
        Depth depth(*this);
        for (u32 i = 0; i < n && !m_failed; ++i) {
            const gmVariable e = one ? Payload(tag) : Value();
            if (!m_failed) array->SetAt(m_machine, i32(i), e);
        }
        return m_failed ? gmVariable() : v;
    }

    template <class T, class Get>
    gmVariable TypedArray(i32 type, size_t size, Get get)
    {
        const i32 id = Id();
        gmVariable v;
        if (m_failed || Known(id, type, &v)) return m_failed ? gmVariable() : v;
        const u32 n = U32();
        if (m_failed) return gmVariable();
        // Every element's bytes are checked up front, so the loop below cannot run short.
        if (n > Left() / size) return TooMany(n);
        gmUserArrayBase* array = NewUserArray(m_machine, type, i32(n));
        if (!array) return Fail("no memory for an array of " + std::to_string(n) + " elements");
        T* e = static_cast<gmUserArray<T>*>(array)->Data();
        for (u32 i = 0; i < n; ++i) e[i] = get();
        v = array->AsVariable();
        // Entered only after its elements have been filled in.
        Enter(v);
        return v;
    }

    // Each vertex array read creates a new one: there is no id to look up, and it is kept but not
    // entered.
    gmVariable VertexArray()
    {
        // Declarators are initialized in order, so the header fields are read in stream order.
        const u32 capacity = U32(), count = U32();
        const u8 buffers = U8(), code = U8(), layout = U8(), usage = U8();
        f32 box[4];
        for (f32& f : box) f = F32();
        const i32 managerId = Id();
        if (m_failed) return gmVariable();
        // A usage code from 0 to 8 is read back as code + 1, the reverse of the writer's minus
        // one; a stored 0 comes back as 1.
        if (code >= std::size(kVertexFormats) || layout > 1 || usage > 8)
            return Fail("a vertex array of an unknown format, layout or usage");
        const i32 format = kVertexFormats[code];
        const u32 size = u32(tyx::VertexFormatSize(format));
        // Capacity, total size and the bytes actually present are all checked before anything is
        // allocated.
        if (size == 0 || capacity > u32(plexa2d::NBufferedVertexArray::kMaxCapacity) || count > capacity ||
            u64(capacity) * size > ScriptValueSerializer::kMaxVertexBytes || u64(count) * size > Left())
            return Fail("a vertex array of " + std::to_string(count) + " of " + std::to_string(capacity) +
                        " vertices that the limits or the bytes left cannot hold");
        const gmVariable* found = m_s.ObjectOf(managerId);
        tyx::VramManager* manager = found ? StrongWrapper<tyx::VramManager>::FromVariable(m_machine, *found) : nullptr;
        if (!manager) return Fail("a vertex array whose VRAM manager was not mapped");
        common::StrongHandle<plexa2d::NBufferedVertexArray> array(new plexa2d::NBufferedVertexArray(
            buffers, i32(capacity), manager, format, layout == 1 ? 1 : 3, i32(usage) + 1));
        std::memcpy(array->boundingBox, box, sizeof box);
        // Moves to the next buffer; max with 1 avoids a modulo by zero when there are no buffers.
        array->currentBuffer = u8((array->currentBuffer + 1) % std::max<u8>(array->bufferCount, 1));
        std::memcpy(array->staging, m_p + m_pos, size_t(count) * size);
        m_pos += size_t(count) * size;
        array->Upload();
        array->count = i32(count);
        const gmVariable v = plexa2d::MakeNBufferedVertexArrayVariable(m_machine, array.Get());
        if (v.IsNull()) return Fail("the vertex array could not be made");
        m_s.m_kept.push_back(v);
        return v;
    }

    ScriptValueSerializer& m_s;
    gmMachine* m_machine;
    const u8* m_p;
    size_t m_n;
    size_t m_pos;
    bool m_failed = false;
    std::string m_error;
    i32 m_depth = 0;
};

// --- the serializer -----------------------------------------------------------------------

u32 ScriptValueSerializer::VersionWord(u32 version)
{
    // 'G', 'S', 'v', version in memory order, read as a little-endian number.
    return u32('G') | u32('S') << 8 | u32('v') << 16 | (version & 0xFF) << 24;
}

// Multiplicative hashing of the pointer, shifted by 4 to drop the low bits that alignment makes
// alike. The mask needs a power-of-two table size, which 64 and its doublings keep.
size_t SerializerIdentityMap::Slot(const void* key) const
{
    const u64 h = (u64(reinterpret_cast<uintptr_t>(key)) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & (m_slots.size() - 1);
}

// Linear probing; an empty slot ends the search. 0 means not found, which is why ids start at 1.
i32 SerializerIdentityMap::Find(const void* key) const
{
    if (m_slots.empty()) return 0;
    for (size_t i = Slot(key);; i = (i + 1) & (m_slots.size() - 1)) {
        if (m_slots[i].first == key) return m_slots[i].second;
        if (!m_slots[i].first) return 0;
    }
}

void SerializerIdentityMap::Set(const void* key, i32 id)
{
    if (!key) return;
    // At most half full.
    if ((m_count + 1) * 2 > m_slots.size()) {
        std::vector<std::pair<const void*, i32>> old(std::max<size_t>(64, m_slots.size() * 2));
        old.swap(m_slots);
        m_count = 0;
        for (const auto& [k, v] : old)
            if (k) Set(k, v);
    }
    size_t i = Slot(key);
    while (m_slots[i].first && m_slots[i].first != key) i = (i + 1) & (m_slots.size() - 1);
    // A key already present keeps its slot and only has its id replaced.
    if (!m_slots[i].first) ++m_count;
    m_slots[i] = {key, id};
}

void SerializerIdentityMap::Clear()
{
    m_slots.clear();
    m_count = 0;
}

void ScriptValueSerializer::Enter(i32 id, const void* identity, const gmVariable& value)
{
    m_objectToId.Set(identity, id);
    if (size_t(id) >= m_idToObject.size()) m_idToObject.resize(size_t(id) + 1);
    m_idToObject[size_t(id)] = value;
}

const gmVariable* ScriptValueSerializer::ObjectOf(i32 id) const
{
    // Ids of 0 or below, past the end, or never entered on this side read as unknown.
    if (id <= 0 || size_t(id) >= m_idToObject.size() || m_idToObject[size_t(id)].IsNull()) return nullptr;
    return &m_idToObject[size_t(id)];
}

i32 ScriptValueSerializer::TakeId()
{
    // Ids start at 1. Once the next id passes 0xFFFF every later id is 32 bits wide, until Clear.
    const i32 id = m_nextId++;
    if (m_nextId > 0xFFFF) m_wideIds = true;
    return id;
}

void ScriptValueSerializer::Keep(gmMachine* machine, const gmVariable& value)
{
    // The serializer may have been traced already in this cycle.
    if (machine && value.IsReference()) machine->GetGC()->GreyIfUnmarked(value.m_ref);
    // m_kept holds every mapped or written object for as long as the serializer keeps it.
    m_kept.push_back(value);
}

void ScriptValueSerializer::SerializeTo(gmMachine* machine, const gmVariable& value, std::vector<u8>& out,
                                        std::string* error)
{
    // Appends to out without clearing it: the version word, then one value.
    Out head{out};
    head.U32(VersionWord(kCurrentVersion));
    SerializerWriter writer(*this, machine, out);
    writer.Value(value);
    // Values without a writer went out as null: the first is named.
    if (error) *error = writer.m_error;
}

bool ScriptValueSerializer::Serialize(gmMachine* machine, const gmVariable& value, BinaryStreamer& out,
                                      std::string* error)
{
    std::vector<u8> bytes;
    SerializeTo(machine, value, bytes, error);
    // The whole buffer is written in one call; the result is false when it exceeds 32 bits or the
    // write fails.
    return bytes.size() <= 0xFFFFFFFFu && out.Write(bytes.data(), u32(bytes.size()));
}

gmVariable ScriptValueSerializer::DeserializeFrom(gmMachine* machine, const u8* bytes, size_t count, size_t* consumed,
                                                  std::string* error)
{
    if (consumed) *consumed = 0;
    if (error) error->clear();
    // Fewer than 5 bytes are refused before anything is read.
    if (!bytes || count < 5) {
        if (error) *error = "a stream of " + std::to_string(bytes ? count : 0) + " bytes is too short";
        return gmVariable();
    }
    SerializerReader reader(*this, machine, bytes, count, 0);
    const u32 word = reader.U32();
    bool accepted = word == VersionWord(kCurrentVersion);
    // An allowed older version word is read by the same code as the current one.
    for (u32 allowed : m_allowedVersions) accepted = accepted || word == allowed;
    gmVariable v;
    if (accepted) {
        v = reader.Value();
        // A failed read returns null even if part of the value was built; the reason goes to
        // error.
        if (reader.Failed()) v = gmVariable();
        if (error) *error = reader.Error();
    } else if (error) {
        *error = "the version word is not one this serializer reads";
    }
    // Set even on failure or rejection: it is where reading stopped, at least past the 4-byte
    // word.
    if (consumed) *consumed = reader.Position();
    return v;
}

gmVariable ScriptValueSerializer::Deserialize(gmMachine* machine, BinaryStreamer& in, std::string* error)
{
    if (error) error->clear();
    // Reads straight from the memory streamer's bytes, starting at its current position.
    if (!in.IsMemory()) {
        if (error) *error = "the streamer is not in memory";
        return gmVariable();
    }
    const std::vector<u8>& bytes = static_cast<BinaryStreamerMemory&>(in).Bytes();
    const u32 position = in.Tell();
    if (position >= bytes.size() || bytes.size() - position < 5) {
        if (error) *error = "fewer than 5 bytes are left in the streamer";
        return gmVariable();
    }
    size_t consumed = 0;
    const gmVariable v =
        DeserializeFrom(machine, bytes.data() + position, bytes.size() - position, &consumed, error);
    // The streamer moves past what was consumed, also when the read failed.
    in.Seek(u32(position + consumed));
    return v;
}

void ScriptValueSerializer::SetAllowReadVersion(i32 n)
{
    m_allowedVersions.clear();
    // Clamps n to the range 0 to kCurrentVersion and accepts every version from there up: n =
    // kCurrentVersion - 2 gives three words, n below 0 starts at 0, and n above the current
    // version gives only the current one.
    for (i32 k = std::min<i32>(std::max<i32>(n, 0), i32(kCurrentVersion)); k <= i32(kCurrentVersion); ++k)
        m_allowedVersions.push_back(VersionWord(u32(k)));
}

i32 ScriptValueSerializer::Map(gmMachine* machine, const gmVariable& value)
{
    const void* key = IdentityOf(value);
    // Functions and values without identity are not mapped and return 0. Both sides must Map the
    // same objects in the same order so that their ids agree.
    if (!key || value.m_type == GM_FUNCTION) return 0;
    const i32 id = TakeId();
    Enter(id, key, value);
    Keep(machine, value);
    return id;
}

void ScriptValueSerializer::Clear()
{
    // Resets everything, including the accepted versions and the empty-element allowance.
    m_nextId = 1;
    m_objectToId.Clear();
    m_idToObject.clear();
    m_wideIds = false;
    m_kept.clear();
    m_allowedVersions.clear();
    m_emptyLeft = kMaxEmptyElements;
}

// --- the type registry -----------------------------------------------------------------------

void FillSerializerTypeRegistry(gmMachine* machine)
{
    // Rebuilds the program-wide registry from this machine's type ids.
    TypeRegistry& r = Registry();
    r.tagToType.assign(kTagCount, 0);
    r.typeToTag.clear();
    const std::pair<u16, i32> core[] = {
        {kTagInt, GM_INT},
        {kTagFloat, GM_FLOAT},
        {kTagVector, GM_VEC3},
        {kTagVector4, GM_VEC4},
        {kTagTable, GM_TABLE},
        {kTagString, GM_STRING},
        {kTagArray, GM_ARRAY},
        {kTagInt64, GM_INT64},
        {kTagWString, StrongWrapper<GM_WString>::TypeId(machine)},
        {kTagRawBuffer, StrongWrapper<RawBuffer>::TypeId(machine)},
        {kTagNull, GM_NULL},
        {kTagColor, GM_COLOR},
        {kTagArrayInt, GM_ARRAY_INT},
        {kTagArrayFloat, GM_ARRAY_FLOAT},
        {kTagArrayInt64, GM_ARRAY_INT64},
        {kTagVertexArray, StrongWrapper<plexa2d::NBufferedVertexArray>::TypeId(machine)},
    };
    for (const auto& [tag, type] : core) {
        if (type == GM_NULL && tag != kTagNull) continue;  // not registered on this machine
        r.tagToType[tag] = type;
        r.typeToTag[type] = tag;
    }
}

// After this the reader reads every tag as null, consuming only the tag, while the writer still
// tags values by type.
void ResetSerializerTypeRegistry()
{
    // The type-to-tag side stays; every stored tag reads as null.
    Registry().tagToType.assign(kTagCount, 0);
}

}  // namespace varrow_misc
