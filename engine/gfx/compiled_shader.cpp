/*
 * Loads one shader stage from a file, source text or bytes and turns it into SPIR-V plus the
 * tables the renderer binds by. Every path clears the previous tables first and ends in LoadSpirv,
 * which checks the entry point, reflects the inputs (and, except for containers, the sampler and
 * constant-buffer tables) and creates the native shader. Failures go through Fail, which keeps the
 * reason in m_log and returns false. Input layouts are matched against vertex declarations later
 * and cached per declaration.
 */
#include "engine/gfx/compiled_shader.h"

#include <spirv_cross/spirv_cross.hpp>
#include <strings.h>

#include <cstring>

#include "engine/core/debug_printf.h"
#include "engine/core/path.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/shader_compiler.h"

namespace orm {
namespace {

// A shader file holds source text, SPIR-V or a container of both stages: some
// megabytes at most.
constexpr u64 kMaxShaderFileBytes = u64(64) << 20;

// Reads four bytes as a little-endian 32-bit value; the caller makes sure four bytes remain.
u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Compares only the first four bytes, and only when at least four exist.
bool HasMagic(const u8* bytes, size_t size, const char* magic) { return size >= 4 && std::memcmp(bytes, magic, 4) == 0; }

bool IsSpirv(const u8* bytes, size_t size) { return size >= 4 && ReadU32(bytes) == kSpirvMagic; }

// Bytes past the last whole word are dropped; callers check the length is a multiple of four
// first.
std::vector<u32> ToWords(const u8* bytes, size_t size) {
    std::vector<u32> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes, words.size() * 4);
    return words;
}

// The device's compiled-shader extension without its full stop.
const char* CompiledExtension() {
    // With no device the extension defaults to ".fxc".
    GfxDevice_c* device = GetGfxDevice();
    const char* ext = device ? device->GetShaderExtension() : ".fxc";
    return ext[0] == '.' ? ext + 1 : ext;
}

}  // namespace

CompiledShader_c::~CompiledShader_c() = default;

// Callers write return Fail(...), so the reason is both logged with the shown file name (or
// "memory") and kept for the user.
bool CompiledShader_c::Fail(const std::string& why) {
    m_log = why;
    DebugPrintf("shader %s: %s\n", m_sourcePath.empty() ? "memory" : ShownShaderFile(m_sourcePath).c_str(),
                why.c_str());
    return false;
}

// Each load path calls this first, so a failed load leaves no tables from the previous one behind.
void CompiledShader_c::ClearTables() {
    ReleaseNativeShader();
    m_samplerHashes.clear();
    m_bytecode.clear();
    m_layouts.clear();
    m_defaultSlot = -1;
    m_inputs.clear();
    m_inputLayouts.clear();
}

void CompiledShader_c::Unload() {
    ClearTables();
    Shader_c::Unload();
}

// For "fx/sky.hlsl" with compiled extension "spv" this tries "fx/sky.spv", then "fx/sky.hlsl.spv".
// A path already carrying the compiled extension returns false, which also stops LoadFromFile
// recursing through here. If a candidate exists but fails to load, false comes back and the caller
// goes on with the original file.
bool CompiledShader_c::LoadCompiledVariant(const char* path) {
    const String_c ext = GetPathExtension(path);
    const char* compiled = CompiledExtension();
    if (strcasecmp(ext.CStr(), compiled) == 0) return false;
    MountManager_c* mounts = GetMountManager();
    if (!mounts) return false;
    const std::string whole = path;
    // Without an extension the whole path is the base; otherwise the extension and its full stop
    // are cut off.
    const std::string base = ext.IsEmpty() ? whole : whole.substr(0, whole.size() - ext.Length() - 1);
    const std::string candidates[2] = {base + "." + compiled, base + "." + ext.CStr() + "." + compiled};
    for (const std::string& candidate : candidates)
        if (mounts->Exists(candidate.c_str())) return LoadFromFile(candidate.c_str());
    return false;
}

// Order of tries: a compiled variant beside the file, then by content a container, rejected
// Direct3D bytecode, bare SPIR-V, and last source text.
bool CompiledShader_c::LoadFromFile(const char* path) {
    if (!path) return false;
    if (LoadCompiledVariant(path)) return true;
    ClearTables();
    m_sourcePath = path;
    m_log.clear();
    MountManager_c* mounts = GetMountManager();
    ByteBuffer_s file;
    WholeFileCheck_s check;
    // The check tells a file over the size limit and a failed allocation apart from a plain read
    // failure.
    if (!mounts || !mounts->ReadWholeFileToBuffer(path, file, kMaxShaderFileBytes, &check))
        return Fail(check.tooLarge ? TooLargeReason(check.size, kMaxShaderFileBytes, "a shader file") + "; not read"
                    : check.noRoom ? NoRoomReason(check.size) + "; not read"
                                   : std::string("cannot read the file"));
    u64 created = 0, accessed = 0, written = 0;
    // The last-written time is kept, or 0 when the mount cannot tell.
    m_fileTime = mounts->FileTimes(path, &created, &accessed, &written) ? written : 0;
    if (HasMagic(file.data, file.size, "OMFX")) return LoadContainer(file.data, file.size);
    if (HasMagic(file.data, file.size, "DXBC"))
        return Fail("Direct3D bytecode (DXBC) cannot run here; ship HLSL source or SPIR-V");
    if (IsSpirv(file.data, file.size)) return LoadBytecode(file.data, file.size);
    // Anything not recognised as binary is treated as source text, preprocessed against its own
    // path.
    std::string text(reinterpret_cast<const char*>(file.data), file.size);
    Preprocess(text, m_sourcePath);
    return CompileSource(text.data(), static_cast<u32>(text.size()));
}

bool CompiledShader_c::CompileSource(const char* text, u32 length) {
    ClearTables();
    // A negative length: the text runs to its terminating zero.
    if (text && static_cast<i32>(length) < 0) length = static_cast<u32>(std::strlen(text));
    std::vector<u32> spirv;
    std::string log;
    // The compiler's messages name the file as its user finds it.
    const std::string file = ShownShaderFile(m_sourcePath);
    // Compiler messages get a file name only when the shader came from a file.
    if (!CompileHlsl(text, length, m_vertex, &spirv, &log, m_sourcePath.empty() ? nullptr : file.c_str()))
        return Fail(log);
    // Compiler output skips SPIR-V validation, and the tables are reflected from it.
    return LoadSpirv(std::move(spirv), false, true);
}

// Bare SPIR-V from a file: validated, and its tables reflected.
bool CompiledShader_c::LoadBytecode(const u8* bytes, size_t size) {
    ClearTables();
    if (size % 4 != 0) return Fail("SPIR-V length is not a multiple of 4");
    if (!IsSpirv(bytes, size)) return Fail("not SPIR-V (wrong magic)");
    return LoadSpirv(ToWords(bytes, size), true, true);
}

// The container is a 16-byte header (magic, blob offset, default slot, sampler count), the sampler
// hashes, a layout count, then per layout a variable count and byte size followed by 16-byte
// variables (offset, class code, size, name hash); the SPIR-V blob runs from the blob offset to
// the end.
bool CompiledShader_c::LoadContainer(const u8* file, size_t size) {
    ClearTables();
    if (!HasMagic(file, size, "OMFX") || size < 16) return Fail("shader container header cut short");
    const u32 blobOffset = ReadU32(file + 4);
    const i32 defaultSlot = static_cast<i32>(ReadU32(file + 8));
    const u32 samplerCount = ReadU32(file + 12);
    size_t at = 16;
    // The default slot may be -1 (none) or any buffer slot below kShaderBufferSlots.
    if (defaultSlot < -1 || defaultSlot >= static_cast<i32>(kShaderBufferSlots))
        return Fail("shader container default slot out of range");
    // Counts are checked against the remaining bytes by division, so a huge count cannot overflow
    // the bound.
    if (samplerCount > kShaderSamplerSlots || samplerCount > (size - at) / 4)
        return Fail("shader container sampler table runs past the end");
    std::vector<u32> samplers(samplerCount);
    for (u32 s = 0; s < samplerCount; ++s, at += 4) samplers[s] = ReadU32(file + at);
    if (size - at < 4) return Fail("shader container layout count missing");
    const u32 layoutCount = ReadU32(file + at);
    at += 4;
    // One layout more than the slot count fits because the first layout belongs to slot -1.
    if (layoutCount > kShaderBufferSlots + 1 || layoutCount > (size - at) / 8)
        return Fail("shader container layout table runs past the end");
    std::vector<ConstantBufferLayout_s> layouts(layoutCount);
    for (u32 j = 0; j < layoutCount; ++j) {
        if (size - at < 8) return Fail("shader container layout cut short");
        const u32 varCount = ReadU32(file + at);
        const u32 bytes = ReadU32(file + at + 4);
        at += 8;
        if (varCount > (size - at) / 16) return Fail("shader container layout runs past the end");
        // A layout with no variables stays default-constructed.
        if (varCount == 0) continue;
        std::vector<ConstantBufferVariable_s> vars(varCount);
        for (u32 v = 0; v < varCount; ++v, at += 16) {
            vars[v].offset = ReadU32(file + at);
            vars[v].classCode = ReadU32(file + at + 4);
            vars[v].size = ReadU32(file + at + 8);
            vars[v].nameHash = ReadU32(file + at + 12);
        }
        // Layout j describes slot j - 1: the first is slot -1, the second slot 0.
        layouts[j].Set(static_cast<i32>(j) - 1, vars.data(), varCount, m_vertex, bytes);
    }
    if (blobOffset < 16 || blobOffset > size) return Fail("shader container blob offset past the end");
    const u8* blob = file + blobOffset;
    const size_t blobSize = size - blobOffset;
    if (HasMagic(blob, blobSize, "DXBC"))
        return Fail("shader container holds Direct3D bytecode (DXBC), which cannot run here");
    if (blobSize % 4 != 0) return Fail("shader container SPIR-V length is not a multiple of 4");
    if (!IsSpirv(blob, blobSize)) return Fail("shader container blob is not SPIR-V");
    // The tables are stored only once the blob has passed its checks, so a bad container leaves
    // them cleared.
    m_samplerHashes = std::move(samplers);
    m_layouts = std::move(layouts);
    m_defaultSlot = defaultSlot;
    // The tables come from the container, so reflection does not replace them.
    return LoadSpirv(ToWords(blob, blobSize), true, false);
}

std::unique_ptr<spirv_cross::Compiler> CompiledShader_c::CreateCompiler(std::vector<u32> words) {
    return std::make_unique<spirv_cross::Compiler>(std::move(words));
}

bool CompiledShader_c::LoadSpirv(std::vector<u32> words, bool fromFile, bool reflectTables) {
    std::string log;
    // Only words read from a file are validated here.
    if (fromFile && !ValidateSpirv(words.data(), words.size(), &log)) return Fail("invalid SPIR-V: " + log);
    // The words are copied before they move into the reflection compiler.
    m_bytecode = words;
    try {
        std::unique_ptr<spirv_cross::Compiler> compiler = CreateCompiler(std::move(words));
        const spv::ExecutionModel model = m_vertex ? spv::ExecutionModelVertex : spv::ExecutionModelFragment;
        bool found = false;
        // The stage needs an entry point named "main" of its own execution model; one of the other
        // stage does not count.
        for (const auto& entry : compiler->get_entry_points_and_stages())
            if (entry.execution_model == model && entry.name == "main") found = true;
        if (!found) return Fail(m_vertex ? "no vertex entry point \"main\"" : "no pixel entry point \"main\"");
        compiler->set_entry_point("main", model);
        ShaderReflection_s reflection;
        if (!ReflectShader(*compiler, m_vertex, reflectTables, &reflection, &log)) return Fail(log);
        // Inputs are always taken from reflection; the sampler and buffer tables only when the
        // caller asked for them.
        if (reflectTables) {
            m_samplerHashes = std::move(reflection.samplerHashes);
            m_layouts = std::move(reflection.layouts);
            m_defaultSlot = reflection.defaultSlot;
        }
        m_inputs = std::move(reflection.inputs);
        if (!CreateNativeShader(*compiler)) return false;
    } catch (const std::exception& e) {
        // spirv_cross throws on words it cannot parse; that becomes an ordinary failure.
        return Fail(std::string("cannot read the SPIR-V: ") + e.what());
    }
    return true;
}

// Results are cached per declaration pointer, valid or not, so the missing-input message prints
// once per declaration and later calls only look it up.
const CompiledShader_c::InputLayout_s* CompiledShader_c::GetInputLayout(VertexDeclaration_c* declaration) {
    for (const InputLayout_s& layout : m_inputLayouts)
        if (layout.declaration.Get() == declaration) return layout.valid ? &layout : nullptr;
    InputLayout_s layout;
    layout.declaration = declaration;
    layout.valid = true;
    // Inputs without a name are skipped; each named one needs an element with the same semantic
    // name and index. A null declaration has no elements, so any named input makes the layout
    // invalid.
    for (const ShaderSemantic_s& input : m_inputs) {
        if (input.name.empty()) continue;
        bool supplied = false;
        const u32 count = declaration ? declaration->GetElementCount() : 0;
        for (u32 i = 0; i < count && !supplied; ++i) {
            const VertexElement_s& e = declaration->GetElement(static_cast<int>(i));
            supplied = input.name == VertexSemanticName(e.semantic) && e.semanticIndex == static_cast<i32>(input.index);
        }
        if (!supplied) {
            DebugPrintf("shader %s: the vertex layout lacks input %s%u; its draws are skipped\n",
                        ShownShaderFile(m_sourcePath).c_str(), ShownInLine(input.name).c_str(), input.index);
            layout.valid = false;
            break;
        }
    }
    m_inputLayouts.push_back(std::move(layout));
    // An invalid layout is cached but reported as null, and its draws are skipped.
    return m_inputLayouts.back().valid ? &m_inputLayouts.back() : nullptr;
}

}  // namespace orm
