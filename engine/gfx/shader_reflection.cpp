/*
 * Reads SPIR-V through SPIRV-Cross into the engine's reflection: stage input semantics, constant
 * buffer layouts, and sampler name hashes by slot. Layouts give member offsets and sizes in 4-byte
 * units, sized the way Direct3D packs them. ReflectShader always collects inputs. When tables is
 * set, it also places the default buffer, the one whose block or variable name begins with '$',
 * through DefaultBufferSlot. It then builds one layout per buffer and fills the sampler hash
 * table. A buffer, sampler or texture bound outside the engine's slot counts fails the whole
 * reflection, with a message in *log.
 */
#include "engine/gfx/shader_reflection.h"

#include <spirv_cross/spirv_cross.hpp>

#include <cctype>

#include "engine/core/fnv.h"
#include "engine/core/hashed_name.h"

namespace orm {
namespace {

using spirv_cross::Compiler;
using spirv_cross::SPIRType;

// Rounds up to whole 16-byte registers: 20 gives 32, and 16 stays 16.
u32 RoundUp16(u64 bytes) { return static_cast<u32>((bytes + 15) & ~u64(15)); }

// Direct3D's size of a buffer member in bytes: the last element and the last
// row or column of a matrix are not padded out to a whole register.
u64 MemberBytes(Compiler& c, const SPIRType& block, u32 index) {
    const SPIRType& type = c.get_type(block.member_types[index]);
    u64 element = 0;
    if (type.basetype == SPIRType::Struct) {
        element = c.get_declared_struct_size(type);
    } else if (type.columns > 1) {
        // SPIR-V RowMajor stores the matrix's rows, each as one register.
        const u64 stride = c.type_struct_member_matrix_stride(block, index);
        const bool rows = c.has_member_decoration(block.self, index, spv::DecorationRowMajor);
        const u64 vectors = rows ? type.vecsize : type.columns;
        const u64 components = rows ? type.columns : type.vecsize;
        // Example: 4 vectors of 3 floats at a stride of 16 take 3 * 16 + 3 * 4 = 60 bytes rather
        // than 64, since the last vector is not padded.
        element = (vectors - 1) * stride + components * (type.width / 8);
    } else {
        // A vector is its components times their bytes: float3 gives 12.
        element = u64(type.vecsize) * (type.width / 8);
    }
    if (type.array.empty()) return element;
    u64 count = 1;
    // An unsized dimension counts as one element.
    for (u32 n : type.array) count *= n ? n : 1;
    u64 stride = c.type_struct_member_array_stride(block, index);
    // The stride given is the outermost dimension's; the innermost one steps
    // by that divided among the inner dimensions.
    for (size_t d = 0; d + 1 < type.array.size(); ++d) stride /= type.array[d] ? type.array[d] : 1;
    // Example: float[3] with a stride of 16 takes 2 * 16 + 4 = 36 bytes, not 48.
    return (count - 1) * stride + element;
}

// Class code of a member: 4 a column-major matrix, 10 a row-major one, as HLSL
// declares them (glslang writes HLSL column_major as SPIR-V RowMajor).
u32 MemberClass(Compiler& c, const SPIRType& block, u32 index) {
    const SPIRType& type = c.get_type(block.member_types[index]);
    if (type.basetype == SPIRType::Struct || type.columns <= 1) return 0;
    return c.has_member_decoration(block.self, index, spv::DecorationRowMajor) ? 4 : 10;
}

// Member names go through HashedName_c, so the layout holds that text pointer rather than one into
// the compiler's own strings.
const char* Interned(const std::string& text) { return HashedName_c(text.c_str()).GetText(); }

u32 SamplerNameHash(const std::string& name) {
    // A leading '$' is dropped, so `$tex` and `tex` hash alike.
    return Fnv1HashString(name.c_str() + (!name.empty() && name[0] == '$' ? 1 : 0));
}

bool Fail(std::string* log, const std::string& why) {
    if (log) *log = why;
    return false;
}

}  // namespace

ShaderSemantic_s ParseSemantic(const std::string& text) {
    ShaderSemantic_s s;
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    s.name = text.substr(0, digits);
    for (char& ch : s.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A suffix of nine digits or more is left unparsed, keeping the value within u32; those digits
    // are still cut from the name.
    if (digits < text.size() && text.size() - digits < 9) s.index = static_cast<u32>(std::stoul(text.substr(digits)));
    return s;
}

bool IsDefaultBuffer(Compiler& c, u32 resourceId, u32 baseTypeId) {
    const std::string& typeName = c.get_name(baseTypeId);
    // The block's type name is preferred, with the variable's name as the fallback.
    const std::string& name = typeName.empty() ? c.get_name(resourceId) : typeName;
    return !name.empty() && name[0] == '$';
}

i32 DefaultBufferSlot(Compiler& c) {
    const spirv_cross::ShaderResources res = c.get_shader_resources(c.get_active_interface_variables());
    u32 used = 0;  // slots of named buffers
    i32 own = -1;
    for (const auto& r : res.uniform_buffers) {
        const u32 binding = c.get_decoration(r.id, spv::DecorationBinding);
        if (IsDefaultBuffer(c, r.id, r.base_type_id))
            own = static_cast<i32>(binding);
        else if (binding < 32)
            used |= 1u << binding;
    }
    // The default buffer keeps its own binding when no named buffer uses it. Otherwise it takes
    // the lowest free slot: with named buffers at b0 and b1 and the default also at b0, it gets 2.
    // With no default buffer the result is -1.
    if (own < 0 || (own < 32 && !(used & (1u << own)))) return own;
    for (i32 slot = 0; slot < 32; ++slot)
        if (!(used & (1u << slot))) return slot;
    return -1;
}

bool ReflectShader(Compiler& c, bool vertex, bool tables, ShaderReflection_s* out, std::string* log) {
    *out = ShaderReflection_s{};
    const spirv_cross::ShaderResources res = c.get_shader_resources(c.get_active_interface_variables());
    for (const auto& r : res.stage_inputs) {
        const std::string& semantic = c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE);
        ShaderSemantic_s s = ParseSemantic(semantic);
        // System-value inputs (SV_ prefix) are left out.
        if (s.name.compare(0, 3, "SV_") == 0) continue;
        out->inputs.push_back(std::move(s));
    }
    if (!tables) return true;

    out->defaultSlot = DefaultBufferSlot(c);
    for (const auto& r : res.uniform_buffers) {
        const bool isDefault = IsDefaultBuffer(c, r.id, r.base_type_id);
        // A default slot of -1 becomes the largest u32 here and fails the range check.
        const u32 binding = isDefault ? static_cast<u32>(out->defaultSlot) : c.get_decoration(r.id, spv::DecorationBinding);
        if (binding >= kShaderBufferSlots)
            return Fail(log, "constant buffer '" + r.name + "' lies outside slots b0-b13");
        const SPIRType& block = c.get_type(r.base_type_id);
        std::vector<ConstantBufferVariable_s> vars(block.member_types.size());
        for (u32 i = 0; i < vars.size(); ++i) {
            // Offsets and sizes are counted in 4-byte units, sizes rounded up to whole units.
            vars[i].offset = c.type_struct_member_offset(block, i) / 4;
            vars[i].classCode = MemberClass(c, block, i);
            vars[i].size = static_cast<u32>((MemberBytes(c, block, i) + 3) / 4);
            const std::string& name = c.get_member_name(block.self, i);
            vars[i].nameText = Interned(name);
            vars[i].nameHash = Fnv1HashString(name.c_str());
        }
        // Layout 0 is the default buffer and layout k + 1 is slot k. Resizing fills skipped slots
        // with default-built layouts.
        const size_t index = isDefault ? 0 : binding + 1;
        if (out->layouts.size() <= index) out->layouts.resize(index + 1);
        out->layouts[index].Set(static_cast<i32>(index) - 1, vars.data(), static_cast<u32>(vars.size()), vertex,
                                RoundUp16(c.get_declared_struct_size(block)));
    }

    auto addSampler = [&](const spirv_cross::Resource& r) {
        const u32 slot = c.get_decoration(r.id, spv::DecorationBinding);
        if (slot >= kShaderSamplerSlots) return Fail(log, "sampler '" + r.name + "' lies outside slots s0-s15");
        // Slots skipped over hold the hash of an empty name.
        if (out->samplerHashes.size() <= slot) out->samplerHashes.resize(slot + 1, Fnv1HashString(""));
        out->samplerHashes[slot] = SamplerNameHash(r.name);
        return true;
    };
    for (const auto& r : res.separate_samplers)
        if (!addSampler(r)) return false;
    // Combined samplers come after separate ones, so at a shared slot the combined sampler's hash
    // is kept.
    for (const auto& r : res.sampled_images)
        if (!addSampler(r)) return false;
    // Textures are only checked for range; no hash is kept for them.
    for (const auto& r : res.separate_images)
        if (c.get_decoration(r.id, spv::DecorationBinding) >= kShaderSamplerSlots)
            return Fail(log, "texture '" + r.name + "' lies outside slots t0-t15");
    return true;
}

}  // namespace orm
