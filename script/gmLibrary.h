// Compiled script libraries: a compiled source as a self-contained byte
// stream ("gml0"), written by the library hooks of the code generator and
// loaded back into a machine without compiling.
//
// Layout (32-bit little-endian fields unless the writer's stream swaps):
//   header    id "gml0", flags (bit 0: debug information), string table
//             offset, source offset (0 when none), function section offset
//   strings   text area size, then zero-terminated texts; a string reference
//             is a text's offset inside the area
//   source    length + 1, 0, the text and its zero (debug compiles only)
//   functions count, then per function: "func", index, root, parameters,
//             locals, maximum stack, code size, code (32-bit operands: names
//             and strings as string references, pushfn as a function index,
//             pushtbl_c/pushfn_c as the name of a compile-time global); with
//             debug information the debug name, the line table and a name
//             reference per slot (0xFFFFFFFF when the compile had none)
#pragma once
#include "script/compiler/gmCodeGen.h"
#include "script/compiler/gmStreamBuffer.h"
#include "script/gmMemChain.h"

#include <string_view>
#include <unordered_map>

class gmMachine;
class gmFunctionObject;

constexpr u32 GM_LIBRARY_ID = 0x306C6D67;   // "gml0"
constexpr u32 GM_LIBRARY_FUNC = 0x636E7566; // "func"
constexpr u32 GM_LIBRARY_NO_SYMBOL = 0xFFFFFFFFu;

// CRC-32 of a text's bytes without its terminating zero (zlib's crc32).
u32 gmCrc32String(const char* text);

// The code generator's hooks that write a compiled library to a stream.
class gmLibHooks : public gmCodeGenHooks {
public:
    gmLibHooks(gmStream& stream, const char* source);
    ~gmLibHooks() override;
    gmLibHooks(const gmLibHooks&) = delete;
    gmLibHooks& operator=(const gmLibHooks&) = delete;

    bool BeginCompile(bool debug) override;
    bool TakeFunction(const gmFunctionInfo& info) override;
    // Writes the library when there were no errors; true when written.
    bool EndCompile(int errorCount) override;
    u64 NewFunctionRef() override { return m_functionCount++; }
    u64 SymbolRef(const char* text) override;
    u64 StringRef(const char* text) override { return SymbolRef(text); }
    bool CanEmbedObjects() override { return false; }
    bool IsByteSwapped() override { return m_swap; }

private:
    struct Text {
        const char* m_text;
        u32 m_length;
        u32 m_ref;
        Text* m_next;
    };

    gmStream& m_stream;
    bool m_swap;
    bool m_debug = false;
    const char* m_source;
    u32 m_stringTableSize = 0;
    u32 m_functionCount = 0;
    gmStreamBufferDynamic m_records;
    Text* m_texts = nullptr;  // newest first
    std::unordered_map<std::string_view, u32> m_index;  // text -> reference, over the arena copies
    gmMemChain m_arena;
};

// Loads a compiled library: the main function object, or null after logging
// "Error loading library" (every check of the file fails the same way). A
// library without functions loads as null without a message. fileName names
// the source in the machine's debug information.
gmFunctionObject* gmLoadCompiledLibrary(gmMachine* machine, gmStream& stream, const char* fileName = nullptr);
