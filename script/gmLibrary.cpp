// Compiled libraries: the writer (gmLibHooks), the loader and the machine's
// compile-to-library and run-library entry points.
//
// The loader treats a library as untrusted input. Before any function object
// is filled, every record is checked: sizes against the bytes that are there,
// string references against the text area, function indices against the
// count, opcodes against the instruction set, jump targets against the
// instruction boundaries, local slots against the frame, and the operand
// stack depth along every path against the declared maximum (the interpreter
// relies on it when it reserves stack). Library code has 32-bit operands; the
// machine's code has 64-bit object operands, so code is re-laid out on load
// and jump targets and line offsets are moved along with it.
#include "script/gmLibrary.h"

#include "script/compiler/gmByteCode.h"
#include "script/compiler/gmCodeTree.h"
#include "script/gmMachine.h"

#include <cstring>
#include <string>
#include <vector>

// A null pointer is checksummed as the empty string, and the checksum covers the text's bytes
// without its terminating zero.
u32 gmCrc32String(const char* text)
{
    if (!text) text = "";
    return gmCrc32(text, std::strlen(text));
}

// ---------------------------------------------------------------------------
// Writer

gmLibHooks::gmLibHooks(gmStream& stream, const char* source)
    : m_stream(stream), m_swap(stream.GetSwapEndian()), m_source(source), m_arena(1, 4096)
{
}

// The arena holds every interned text copy and Text node, so freeing it ends the life of the keys
// in m_index as well.
gmLibHooks::~gmLibHooks()
{
    m_records.Clear();
    m_arena.FreeAll();
}

// Resets all per-compile state, so it must run before any TakeFunction. The arena is rewound,
// which makes every Text and every index key from a previous compile invalid. That is why the
// index and the text list are emptied in the same step. The record buffer takes the output
// stream's byte order so that the words copied into the output later match it.
bool gmLibHooks::BeginCompile(bool debug)
{
    m_debug = debug;
    m_stringTableSize = 0;
    m_functionCount = 0;
    m_texts = nullptr;
    m_index.clear();
    m_arena.Rewind();
    m_records.Clear();
    m_records.SetSwapEndian(m_swap);
    return true;
}

// Interns a text and returns its byte offset in the string table. For example, "foo" first gets 0
// and the table size becomes 4; "bar" then gets 4 and the size becomes 8; asking for "foo" again
// returns 0 with no new entry. Null is treated as the empty string, which takes one byte.
u64 gmLibHooks::SymbolRef(const char* text)
{
    if (!text) text = "";
    const u32 length = u32(std::strlen(text));
    auto found = m_index.find(std::string_view(text, length));
    if (found != m_index.end()) return found->second;
    // The index key must point at this arena copy, not at the caller's text, so that the key stays
    // valid for as long as the arena does.
    char* copy = static_cast<char*>(m_arena.Alloc(length + 1, 1));
    std::memcpy(copy, text, length + 1);
    Text* t = static_cast<Text*>(m_arena.Alloc(sizeof(Text), alignof(Text)));
    t->m_text = copy;
    t->m_length = length;
    t->m_ref = m_stringTableSize;
    t->m_next = m_texts;
    m_texts = t;
    m_index.emplace(std::string_view(copy, length), t->m_ref);
    // The +1 counts the terminating zero, which EndCompile writes with each text.
    m_stringTableSize += length + 1;
    return t->m_ref;
}

// Appends one function record to the in-memory buffer. The words go in this order: tag, id, root
// flag, params, locals, max stack, code length, then the code. Debug builds then add a name
// reference, a line count with address/line pairs, and one symbol reference per slot. ReadRecord
// reads them back in exactly this order.
bool gmLibHooks::TakeFunction(const gmFunctionInfo& info)
{
    gmStream& s = m_records;
    gmStreamWriteWord(s, GM_LIBRARY_FUNC);
    // The id is stored as a 32-bit index. The loader rejects any record whose index is not below
    // the function count.
    gmStreamWriteWord(s, u32(reinterpret_cast<uintptr_t>(info.m_id)));
    gmStreamWriteWord(s, info.m_root ? 1u : 0u);
    gmStreamWriteWord(s, u32(info.m_numParams));
    gmStreamWriteWord(s, u32(info.m_numLocals));
    gmStreamWriteWord(s, u32(info.m_maxStackSize));
    gmStreamWriteWord(s, u32(info.m_byteCodeLength));
    if (info.m_byteCodeLength > 0) s.WriteBytes(info.m_byteCode, u32(info.m_byteCodeLength));
    if (m_debug) {
        gmStreamWriteWord(s, u32(SymbolRef(info.m_debugName)));
        gmStreamWriteWord(s, u32(info.m_lineInfoCount));
        for (i32 i = 0; i < info.m_lineInfoCount; ++i) {
            gmStreamWriteWord(s, u32(info.m_lineInfo[i].m_address));
            gmStreamWriteWord(s, u32(info.m_lineInfo[i].m_lineNumber));
        }
        // One word is written per parameter and local. Without a symbol array every slot gets
        // GM_LIBRARY_NO_SYMBOL, which the loader leaves as no name.
        const i32 slots = info.m_numParams + info.m_numLocals;
        for (i32 i = 0; i < slots; ++i)
            gmStreamWriteWord(s, info.m_symbols ? u32(SymbolRef(info.m_symbols[i])) : GM_LIBRARY_NO_SYMBOL);
    }
    return true;
}

// Writes nothing when the compile had errors. Otherwise it writes the header (id, debug flag,
// three placeholder offset words), the string table, the optional source and the function count
// with all records. It then goes back and fills the three offsets, whose values are only known
// once each part has been written.
bool gmLibHooks::EndCompile(int errorCount)
{
    if (errorCount != 0) return false;
    gmStream& s = m_stream;
    gmStreamWriteWord(s, GM_LIBRARY_ID);
    gmStreamWriteWord(s, m_debug ? 1u : 0u);
    // The position of the three placeholders: string table, source and functions, in the order
    // they are patched below.
    const i32 offsets = s.GetPosition();
    gmStreamWriteWord(s, 0);
    gmStreamWriteWord(s, 0);
    gmStreamWriteWord(s, 0);

    const u32 stringTable = u32(s.GetPosition());
    gmStreamWriteWord(s, m_stringTableSize);
    // The list is newest first; the table is written oldest first.
    std::vector<const Text*> texts;
    for (const Text* t = m_texts; t; t = t->m_next) texts.push_back(t);
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) s.WriteBytes((*it)->m_text, (*it)->m_length + 1);

    // An offset of 0 means "no source". A real source block always follows the header, so its
    // offset can never be 0.
    u32 sourceOffset = 0;
    if (m_debug && m_source) {
        sourceOffset = u32(s.GetPosition());
        const u32 length = u32(std::strlen(m_source)) + 1;
        gmStreamWriteWord(s, length);
        // This extra zero word is read and ignored by the loader.
        gmStreamWriteWord(s, 0);
        s.WriteBytes(m_source, length);
    }

    const u32 functions = u32(s.GetPosition());
    gmStreamWriteWord(s, m_functionCount);
    if (m_records.GetLength() > 0) s.WriteBytes(m_records.GetData(), u32(m_records.GetLength()));
    m_records.Clear();

    // After patching, the stream is left just past the three offset words, not at its end.
    s.SetPosition(offsets);
    gmStreamWriteWord(s, stringTable);
    gmStreamWriteWord(s, sourceOffset);
    gmStreamWriteWord(s, functions);
    return true;
}

// ---------------------------------------------------------------------------
// Loader

namespace {

// Upper bounds that no genuine compile reaches; they keep a damaged file from
// asking for absurd amounts of memory or stack.
constexpr u32 kMaxSlots = 0x4000;       // parameters + locals (the stack holds 16384 values)
// Also bounds a call's argument count and each record's declared maximum stack depth.
constexpr u32 kMaxStack = 0x4000;

// Bounds-checked little-endian reader over the whole library in memory.
struct Reader {
    // The invariant at <= size holds after every operation, so size - at never underflows. Once ok
    // is false it stays false, so callers can read several words and test ok once.
    const u8* data;
    u32 size;
    u32 at = 0;
    bool ok = true;

    bool Seek(u32 position)
    {
        // Seeking exactly to the end is allowed, so it is the next read that fails.
        if (position > size) return ok = false;
        at = position;
        return true;
    }
    u32 Word()
    {
        // Writing the test as size - at < 4, rather than at + 4 > size, cannot wrap around.
        if (!ok || size - at < 4) {
            ok = false;
            return 0;
        }
        const u32 v = gmReadCodeWord(data + at);
        at += 4;
        return v;
    }
    const u8* Bytes(u32 count)
    {
        // The count comes from the file and can be huge. The subtraction form rejects it without
        // at + count overflowing.
        if (!ok || size - at < count) {
            ok = false;
            return nullptr;
        }
        const u8* p = data + at;
        at += count;
        return p;
    }
    u32 Left() const { return size - at; }
};

// At only checks the start of a reference. Load also checks that the area ends with a zero, so
// every accepted reference ends inside the area.
struct StringArea {
    const char* text = nullptr;
    u32 size = 0;
    // The text of a reference, or null when it does not point inside the area.
    const char* At(u32 ref) const { return ref < size ? text + ref : nullptr; }
};

// The opcodes whose operand is a code offset within the same function. These are the operands
// checked against instruction boundaries and remapped on load.
bool IsJump(u32 op)
{
    switch (op) {
        case BC_BRA:
        case BC_BRZ:
        case BC_BRNZ:
        case BC_BRZK:
        case BC_BRNZK:
        case BC_FORK:
        case BC_FORKSPAWN:
        case BC_CLEANUP: return true;
        default: return false;
    }
}

// One function record, checked and decoded but not yet turned into objects.
struct Record {
    u32 index = 0;
    bool root = false;
    u32 params = 0;
    u32 locals = 0;
    u32 maxStack = 0;
    const u8* code = nullptr;
    u32 codeSize = 0;
    const char* debugName = nullptr;
    std::vector<gmLineEntry> lines;
    std::vector<const char*> symbols;
    bool hasSymbols = false;
};

// The run-time change of the operand stack depth of an instruction.
i32 DepthChange(u32 op, u32 operand)
{
    switch (op) {
        case BC_CALL: return -i32(operand) - 1;
        case BC_FORK:
        case BC_FORKSPAWN: return 0;
        case BC_RET: return 0;
        default: return gmOpcodeInfoTable[op].depth;
    }
}

// Checks the code of one record: instruction boundaries, opcodes, operand
// references, local slots, jump targets and the stack depth on every path.
bool VerifyCode(const Record& r, const StringArea& strings, u32 functionCount, std::vector<u32>& starts)
{
    const u32 size = r.codeSize;
    // Empty code and code whose length is not a multiple of four are rejected.
    if (size < 4 || (size & 3) != 0) return false;
    const u32 slots = r.params + r.locals;
    std::vector<u8> boundary(size / 4 + 1, 0);
    starts.clear();
    for (u32 at = 0; at < size;) {
        const u32 op = gmReadCodeWord(r.code + at);
        if (op >= BC_COUNT) return false;
        const gmOpcodeInfo& info = gmOpcodeInfoTable[op];
        // The whole operand must lie inside the code.
        if (size - at < 4 + info.operandSize) return false;
        boundary[at / 4] = 1;
        starts.push_back(at);
        if (info.operandSize) {
            const u32 operand = gmReadCodeWord(r.code + at + 4);
            switch (op) {
                case BC_GETDOT:
                case BC_SETDOT:
                case BC_GETGLOBAL:
                case BC_SETGLOBAL:
                case BC_GETTHIS:
                case BC_SETTHIS:
                case BC_PUSHSTR:
                case BC_PUSHTBL_C:
                case BC_PUSHFN_C:
                    if (!strings.At(operand)) return false;
                    break;
                case BC_PUSHFN:
                    if (operand >= functionCount) return false;
                    break;
                case BC_GETLOCAL:
                case BC_SETLOCAL:
                case BC_FOREACHRANGE:
                    if (operand >= slots) return false;
                    break;
                case BC_FOREACH:
                    // Two slot numbers are packed into the high and low 16 bits. For example,
                    // 0x00020005 uses slots 2 and 5, so the frame needs at least 6 slots.
                    if ((operand >> 16) >= slots || (operand & 0xFFFFu) >= slots) return false;
                    break;
                case BC_CALL:
                    if (operand > kMaxStack) return false;
                    break;
                default: break;
            }
        }
        at += 4 + info.operandSize;
    }
    // Jump targets must be instructions of this function.
    for (u32 at : starts) {
        const u32 op = gmReadCodeWord(r.code + at);
        if (!IsJump(op)) continue;
        const u32 target = gmReadCodeWord(r.code + at + 4);
        // A target must be aligned, inside the code and on an instruction start, so no jump can
        // land inside an operand.
        if (target >= size || (target & 3) != 0 || !boundary[target / 4]) return false;
    }
    // Operand stack depth along every path: never below the frame, never above
    // the declared maximum, the same wherever paths meet, and no path may run
    // off the end of the code.
    std::vector<i32> depth(size / 4, -1);
    // Each word gets a depth, or -1 if not yet reached. An offset is queued only the first time it
    // is reached, so each instruction is processed once and the loop ends.
    std::vector<u32> work;
    depth[0] = 0;
    work.push_back(0);
    // The first arrival at an offset fixes its depth. Any later path must arrive with the same
    // depth. For example, a branch reaching offset 40 at depth 2 and a fall-through reaching it at
    // depth 3 reject the code.
    auto reach = [&](u32 target, i32 d) {
        i32& known = depth[target / 4];
        if (known < 0) {
            known = d;
            work.push_back(target);
            return true;
        }
        return known == d;
    };
    while (!work.empty()) {
        const u32 at = work.back();
        work.pop_back();
        const i32 d = depth[at / 4];
        const u32 op = gmReadCodeWord(r.code + at);
        const gmOpcodeInfo& info = gmOpcodeInfoTable[op];
        const u32 operand = info.operandSize ? gmReadCodeWord(r.code + at + 4) : 0;
        // What an instruction reads must be on the stack.
        i32 needs = 0;
        // needs is the number of values the instruction reads from the stack. For opcodes not
        // listed, it follows from a negative table depth change.
        switch (op) {
            case BC_CALL: needs = i32(operand) + 2; break;
            case BC_RETV: needs = 1; break;
            case BC_FOREACH: needs = 2; break;
            case BC_FOREACHRANGE: needs = 3; break;
            case BC_PUSHLASTIND: needs = 1; break;
            case BC_DUP: needs = 1; break;
            case BC_DUP2: needs = 2; break;
            case BC_SWAP: needs = 2; break;
            case BC_BRZK:
            case BC_BRNZK: needs = 1; break;
            case BC_FORK:
            case BC_FORKSPAWN: needs = 1; break;
            case BC_GETDOT:
            case BC_BIT_INV:
            case BC_OP_NEG:
            case BC_OP_POS:
            case BC_OP_NOT:
            case BC_ISNULL:
            case BC_ISNOTNULL: needs = 1; break;
            case BC_GETIND: needs = 2; break;
            default: {
                // Binary arithmetic, bitwise and comparison operators read two values.
                if ((op >= BC_OP_ADD && op <= BC_BIT_SHR) || (op >= BC_OP_LT && op <= BC_OP_NEQ)) {
                    needs = 2;
                    break;
                }
                const i32 change = info.depth;
                if (change < 0) needs = -change;
                break;
            }
        }
        if (d < needs) return false;
        const i32 after = d + DepthChange(op, operand);
        // The depth after the instruction must stay within 0 and the declared maximum, which the
        // interpreter reserves.
        if (after < 0 || u32(after) > r.maxStack) return false;
        // Return instructions end their path.
        if (op == BC_RET || op == BC_RETV) continue;
        if (IsJump(op)) {
            if (!reach(operand, after)) return false;
            // An unconditional branch has no fall-through. Conditional branches, FORK, FORKSPAWN
            // and CLEANUP also continue to the next instruction.
            if (op == BC_BRA) continue;
        }
        const u32 next = at + 4 + info.operandSize;
        // Falling through past the last instruction is rejected, so every path must end in a
        // return or an unconditional branch.
        if (next >= size) return false;
        if (!reach(next, after)) return false;
    }
    return true;
}

// Reads one record as TakeFunction wrote it. The debug fields are parsed whenever the library
// carries them, even if they will be dropped, so that the next record is found at the right place.
bool ReadRecord(Reader& in, bool debug, const StringArea& strings, u32 count, Record& r)
{
    if (in.Word() != GM_LIBRARY_FUNC || !in.ok) return false;
    r.index = in.Word();
    const u32 root = in.Word();
    r.params = in.Word();
    r.locals = in.Word();
    r.maxStack = in.Word();
    r.codeSize = in.Word();
    if (!in.ok || r.index >= count || root > 1) return false;
    r.root = root == 1;
    // Each limit is checked on its own first, so the sum cannot overflow.
    if (r.params > kMaxSlots || r.locals > kMaxSlots || r.params + r.locals > kMaxSlots || r.maxStack > kMaxStack)
        return false;
    r.code = in.Bytes(r.codeSize);
    if (!r.code) return false;
    if (!debug) return true;
    const u32 nameRef = in.Word();
    const u32 lineCount = in.Word();
    // A line entry takes 8 bytes. Bounding the count by the bytes left keeps a damaged count from
    // forcing a large resize.
    if (!in.ok || lineCount > in.Left() / 8) return false;
    r.debugName = strings.At(nameRef);
    if (!r.debugName) return false;
    r.lines.resize(lineCount);
    for (u32 i = 0; i < lineCount; ++i) {
        r.lines[i].m_address = i32(in.Word());
        r.lines[i].m_lineNumber = i32(in.Word());
    }
    const u32 slots = r.params + r.locals;
    // The same bound for the slot symbol words, at 4 bytes each.
    if (slots > in.Left() / 4) return false;
    r.symbols.assign(slots, nullptr);
    for (u32 i = 0; i < slots; ++i) {
        const u32 ref = in.Word();
        // Unnamed slots stay null. hasSymbols records whether any slot has a name.
        if (ref == GM_LIBRARY_NO_SYMBOL) continue;
        r.symbols[i] = strings.At(ref);
        if (!r.symbols[i]) return false;
        r.hasSymbols = true;
    }
    return in.ok;
}

// Library code offset -> machine code offset, for instruction starts; other
// offsets (line entries between instructions) go to the instruction before.
u32 MapOffset(const std::vector<u32>& from, const std::vector<u32>& to, u32 libLength, u32 memLength, u32 offset)
{
    if (offset >= libLength) return memLength;
    size_t lo = 0, hi = from.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (from[mid] <= offset) lo = mid;
        else hi = mid;
    }
    return to[lo];
}

// Every rejection in the loader logs this one message and yields null.
gmFunctionObject* Fail(gmMachine* machine)
{
    machine->GetLog().Print("Error loading library");
    return nullptr;
}

// The whole stream from position 0.
bool ReadAll(gmStream& stream, std::vector<u8>& out)
{
    const i32 length = stream.GetLength();
    if (length < 0 || stream.SetPosition(0) < 0) return false;
    out.resize(size_t(length));
    return length == 0 || stream.ReadBytes(out.data(), u32(length)) == u32(length);
}

// Load runs in phases: read the whole stream, then the header, the string area and optional
// source, then read and verify every record, then check the compile-time globals. Objects are
// created only after all of these checks pass. Then each record's code is relaid for the machine
// and its function is initialised.
gmFunctionObject* Load(gmMachine* machine, gmStream& stream, const char* fileName)
{
    std::vector<u8> bytes;
    if (!ReadAll(stream, bytes)) return Fail(machine);
    Reader in{bytes.data(), u32(bytes.size())};

    if (in.Word() != GM_LIBRARY_ID) return Fail(machine);
    const u32 flags = in.Word();
    const u32 stringOffset = in.Word();
    const u32 sourceOffset = in.Word();
    const u32 functionOffset = in.Word();
    if (!in.ok) return Fail(machine);
    const bool libDebug = (flags & 1) != 0;
    // Debug data is kept only when the library carries it and the machine is in debug mode.
    const bool keepDebug = libDebug && machine->GetDebugMode();

    StringArea strings;
    if (!in.Seek(stringOffset)) return Fail(machine);
    strings.size = in.Word();
    strings.text = reinterpret_cast<const char*>(in.Bytes(strings.size));
    if (!in.ok) return Fail(machine);
    // Every reference inside the area then ends at a zero inside it.
    if (strings.size > 0 && strings.text[strings.size - 1] != 0) return Fail(machine);

    std::string source;
    // Source is read only in debug mode, and only when the writer recorded an offset.
    const bool hasSource = sourceOffset != 0 && machine->GetDebugMode();
    if (hasSource) {
        if (!in.Seek(sourceOffset)) return Fail(machine);
        const u32 length = in.Word();
        // This is the zero word the writer puts after the length.
        in.Word();
        const char* text = reinterpret_cast<const char*>(in.Bytes(length));
        if (!in.ok || length == 0) return Fail(machine);
        // strnlen stops at the first zero inside the block, so the copy never runs past it.
        source.assign(text, strnlen(text, length));
    }

    if (!in.Seek(functionOffset)) return Fail(machine);
    const u32 count = in.Word();
    if (!in.ok) return Fail(machine);
    // A library with no functions gives null without logging an error.
    if (count == 0) return nullptr;
    // Each record takes at least 28 bytes plus 4 of code.
    if (count > in.Left() / 32) return Fail(machine);

    std::vector<Record> records(count);
    std::vector<u8> seen(count, 0);
    std::vector<std::vector<u32>> starts(count);
    for (u32 i = 0; i < count; ++i) {
        Record r;
        if (!ReadRecord(in, libDebug, strings, count, r)) return Fail(machine);
        // There are count records, each with a distinct index below count, so every index appears
        // exactly once and every function slot is filled.
        if (seen[r.index]) return Fail(machine);
        seen[r.index] = 1;
        records[i] = std::move(r);
    }
    for (u32 i = 0; i < count; ++i)
        if (!VerifyCode(records[i], strings, count, starts[i])) return Fail(machine);

    // Compile-time globals named by pushtbl_c / pushfn_c must hold a table /
    // function now; the operand becomes that object.
    gmTableObject* globals = machine->GetGlobals();
    // A name with no string object cannot be a global key, so the lookup counts as failed.
    for (u32 i = 0; i < count; ++i) {
        for (u32 at : starts[i]) {
            const u32 op = gmReadCodeWord(records[i].code + at);
            if (op != BC_PUSHTBL_C && op != BC_PUSHFN_C) continue;
            const char* name = strings.At(gmReadCodeWord(records[i].code + at + 4));
            const gmStringObject* key = machine->FindString(name);
            const gmVariable* v = key ? globals->FindString(key) : nullptr;
            if (!v || v->m_type != (op == BC_PUSHTBL_C ? GM_TABLE : GM_FUNCTION)) return Fail(machine);
        }
    }

    // Everything checks out: register the source and make the objects.
    const u32 sourceId = hasSource ? machine->AddSourceCode(source.c_str(), fileName) : 0;
    // All function objects are created before any is filled, so PUSHFN in any record can refer to
    // any function, including later ones.
    std::vector<gmFunctionObject*> functions(count);
    for (u32 i = 0; i < count; ++i) functions[i] = machine->NewFunction(nullptr);

    gmFunctionObject* root = nullptr;
    std::vector<u8> code;
    std::vector<u32> memStarts;
    for (u32 i = 0; i < count; ++i) {
        const Record& r = records[i];
        const std::vector<u32>& libStarts = starts[i];
        // Machine offsets of each instruction.
        memStarts.clear();
        // Machine offsets use memoryOperandSize. For example, a PUSHSTR taking 8 library bytes
        // becomes 4 + 8 = 12 bytes, so the next instruction moves from offset 8 to 12.
        u32 memLength = 0;
        for (u32 at : libStarts) {
            memStarts.push_back(memLength);
            memLength += 4 + gmOpcodeInfoTable[gmReadCodeWord(r.code + at)].memoryOperandSize;
        }
        code.assign(memLength, 0);
        for (size_t k = 0; k < libStarts.size(); ++k) {
            const u32 at = libStarts[k];
            u8* out = code.data() + memStarts[k];
            const u32 op = gmReadCodeWord(r.code + at);
            // The opcode is copied in host byte order. memcpy is used because the output position
            // is not aligned for wider operands.
            std::memcpy(out, &op, 4);
            const gmOpcodeInfo& info = gmOpcodeInfoTable[op];
            if (!info.operandSize) continue;
            const u32 operand = gmReadCodeWord(r.code + at + 4);
            // 8-byte machine operands become object pointers: new strings, function objects or the
            // global's current object. Any other 8-byte operand names a string and gets a
            // persistent string.
            if (info.memoryOperandSize == 8) {
                gmObject* obj = nullptr;
                switch (op) {
                    case BC_PUSHSTR: obj = machine->NewString(strings.At(operand)); break;
                    case BC_PUSHFN: obj = functions[operand]; break;
                    case BC_PUSHTBL_C:
                    case BC_PUSHFN_C: {
                        const gmVariable* v = globals->FindString(machine->FindString(strings.At(operand)));
                        // The global was already checked above, so v is found here.
                        obj = v ? v->m_ref : nullptr;
                        break;
                    }
                    default: obj = machine->NewPersistentString(strings.At(operand)); break;
                }
                std::memcpy(out + 4, &obj, sizeof(obj));
            } else {
                u32 value = operand;
                // Only jump operands are translated to machine offsets. Other 4-byte operands are
                // copied as they are.
                if (IsJump(op)) value = MapOffset(libStarts, memStarts, r.codeSize, memLength, operand);
                std::memcpy(out + 4, &value, 4);
            }
        }

        // Line addresses are moved the same way. An entry between instructions takes the start of
        // the one before it.
        std::vector<gmLineEntry> lines = r.lines;
        for (gmLineEntry& e : lines)
            e.m_address = i32(MapOffset(libStarts, memStarts, r.codeSize, memLength, u32(e.m_address)));
        gmFunctionInfo info;
        info.m_id = functions[r.index];
        info.m_root = r.root;
        info.m_byteCode = code.data();
        info.m_byteCodeLength = i32(memLength);
        info.m_numParams = i32(r.params);
        info.m_numLocals = i32(r.locals);
        info.m_maxStackSize = i32(r.maxStack);
        // Without keepDebug, the name, symbols and line table are not attached.
        if (keepDebug) {
            // A function without a name was written with an empty one.
            info.m_debugName = r.debugName[0] ? r.debugName : nullptr;
            info.m_symbols = r.hasSymbols ? r.symbols.data() : nullptr;
            info.m_lineInfoCount = i32(lines.size());
            info.m_lineInfo = lines.empty() ? nullptr : lines.data();
        }
        if (!functions[r.index]->Init(machine, keepDebug, info, sourceId)) return Fail(machine);
        // If several records are marked root, the last one processed is returned.
        if (r.root) root = functions[r.index];
    }
    // A library whose records name no main function is damaged.
    if (!root) return Fail(machine);
    return root;
}

}  // namespace

// Collection is paused so that objects made while loading, which are held only in local vectors,
// cannot be collected before the root is returned. The previous setting is then restored.
gmFunctionObject* gmLoadCompiledLibrary(gmMachine* machine, gmStream& stream, const char* fileName)
{
    const bool was = machine->EnableGC(false);
    gmFunctionObject* root = Load(machine, stream, fileName);
    machine->EnableGC(was);
    return root;
}

// ---------------------------------------------------------------------------
// Machine entry points

int gmMachine::CompileLibrary(const char* source, gmStream& stream)
{
    // Returns 1 if the shared syntax tree is busy or parsing fails. Otherwise it generates code
    // with the hooks writing to stream and returns the generator's error count. The tree is
    // released on every path after a parse.
    gmSyntaxTree& tree = gmSyntaxTree::Get();
    if (tree.IsBusy()) return 1;
    if (!source) source = "";
    if (tree.Parse(source, &m_log) != 0) {
        tree.Release();
        return 1;
    }
    gmLibHooks hooks(stream, source);
    gmCodeGen* gen = gmCodeGen::Instance();
    gen->AttachMachine(this);
    const int errors = gen->GenerateProgram(tree.GetRoot(), &hooks, m_debug, &m_log);
    tree.Release();
    gen->ResetState();
    return errors;
}

// Returns 1 when a call thread for the library's main function was created, and 0 otherwise. If no
// this value is given, an empty variable is used. The nesting check happens before loading, so a
// refused immediate run loads nothing. Without runNow the thread is only created, not executed
// here.
int gmMachine::RunCompiledLibrary(gmStream& stream, i32* threadId, bool runNow, const gmVariable* thisValue,
                                  const char* fileName)
{
    if (runNow && !MayNestNative()) return 0;
    gmFunctionObject* f = gmLoadCompiledLibrary(this, stream, fileName);
    if (!f) return 0;
    gmThread* t = CreateCallThread(thisValue ? *thisValue : gmVariable(), gmVariable::Function(f), threadId, 128);
    if (!t) return 0;  // its call could not be prepared ("stack overflow")
    if (runNow) t->Execute();
    return 1;
}
