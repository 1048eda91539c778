/*
 * Rewrites the decorations of a SPIR-V module held by a SPIRV-Cross GLSL compiler, then compiles
 * it to desktop GLSL 4.50. Uniform blocks and texture units move to per-stage bases, and vertex
 * inputs move to attribute locations by semantic. Varyings go to fixed locations by semantic name
 * and index, with unknown names hashed into 27-31, and pixel outputs go to their target number.
 * LocateVaryings and GlVaryingLocation share these tables, so a vertex output and a pixel input
 * with the same semantic meet.
 */
#include "engine/gfx/gl/glsl_translator.h"

#include <spirv_cross/spirv_glsl.hpp>

#include <vector>

#include "engine/core/fnv.h"
#include "engine/gfx/gl/gl_objects.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/gfx/shader_reflection.h"

namespace orm {
namespace {

using spirv_cross::CompilerGLSL;
using spirv_cross::Resource;

// Varyings of unknown semantics share the top locations by hash of the name.
constexpr u32 kHashedFirst = 27;
constexpr u32 kHashedCount = 5;
constexpr u32 kMaxLocations = 32;

// Location of a known semantic from the table below, or -1 for an unknown name or an index past
// its range. COLOR 2 gives 16 + 2 = 18, while COLOR 4 gives -1 and so falls to the hashed
// locations.
i32 FixedVaryingLocation(const std::string& name, u32 index) {
    struct Range {
        const char* name;
        u32 first, count;
    };
    static const Range ranges[] = {{"TEXCOORD", 0, 16}, {"COLOR", 16, 4},   {"NORMAL", 20, 2}, {"TANGENT", 22, 1},
                                   {"BINORMAL", 23, 1}, {"POSITION", 24, 2}, {"FOG", 26, 1}};
    for (const Range& r : ranges)
        if (name == r.name) return index < r.count ? static_cast<i32>(r.first + index) : -1;
    return -1;
}

// The engine's semantic code of a vertex input name (7 for the rest).
u32 SemanticCode(const std::string& name) {
    for (u32 code = 0; code < 7; ++code)
        if (name == VertexSemanticName(code)) return code;
    return 7;
}

// Locations a varying of this type spans: one per matrix column, times each array dimension, with
// a dimension of 0 counted as 1. A float4x4[2] spans 4 * 2 = 8.
u32 LocationCount(CompilerGLSL& c, u32 typeId) {
    const spirv_cross::SPIRType& type = c.get_type(typeId);
    u32 n = type.columns > 1 ? type.columns : 1;
    for (u32 d : type.array) n *= d ? d : 1;
    return n;
}

// Bits for `count` locations from `location`, dropping any at 32 and above: location 30 with count
// 4 sets only bits 30 and 31.
u32 Mask(u32 location, u32 count) {
    u32 mask = 0;
    for (u32 i = 0; i < count && location + i < kMaxLocations; ++i) mask |= 1u << (location + i);
    return mask;
}

// Places the varyings of one side of a stage: known semantics first, then the
// rest by hash, so both stages place an equal set alike.
void LocateVaryings(CompilerGLSL& c, const spirv_cross::SmallVector<Resource>& vars) {
    u32 taken = 0;
    std::vector<const Resource*> rest;
    for (const Resource& r : vars) {
        const ShaderSemantic_s s = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
        if (s.name.empty()) continue;  // no semantic: keep the module's location
        const i32 fixed = FixedVaryingLocation(s.name, s.index);
        if (fixed < 0) {
            rest.push_back(&r);
            continue;
        }
        c.set_decoration(r.id, spv::DecorationLocation, static_cast<u32>(fixed));
        taken |= Mask(static_cast<u32>(fixed), LocationCount(c, r.type_id));
    }
    // Fixed semantics are placed in the first pass, so every hashed varying sees all of their
    // locations as taken.
    for (const Resource* r : rest) {
        const ShaderSemantic_s s = ParseSemantic(c.get_decoration_string(r->id, spv::DecorationHlslSemanticGOOGLE));
        const u32 location = GlVaryingLocation(s.name, s.index, taken);
        c.set_decoration(r->id, spv::DecorationLocation, location);
        taken |= Mask(location, LocationCount(c, r->type_id));
    }
}

void SetBinding(CompilerGLSL& c, u32 id, u32 binding) {
    c.unset_decoration(id, spv::DecorationDescriptorSet);
    c.set_decoration(id, spv::DecorationBinding, binding);
}

}  // namespace

u32 GlVaryingLocation(const std::string& name, u32 index, u32 taken) {
    // A known semantic keeps its table location even when `taken` already holds it.
    const i32 fixed = FixedVaryingLocation(name, index);
    if (fixed >= 0) return static_cast<u32>(fixed);
    // Hashed varyings probe the five top locations from a start set by the name's hash plus the
    // index: start 3 tries 30, 31, 27, 28 and 29 in turn. When all five are taken, the lowest free
    // location is used; when all 32 are taken, 27 + start is returned although it is in use.
    const u32 start = (Fnv1HashString(name.c_str()) + index) % kHashedCount;
    for (u32 i = 0; i < kHashedCount; ++i) {
        const u32 location = kHashedFirst + (start + i) % kHashedCount;
        if (!(taken & (1u << location))) return location;
    }
    for (u32 location = 0; location < kMaxLocations; ++location)
        if (!(taken & (1u << location))) return location;
    return kHashedFirst + start;
}

bool TranslateToGlsl(CompilerGLSL& c, bool vertex, i32 defaultSlot, GlslSource_s* out, std::string* log) {
    CompilerGLSL::Options options;
    options.version = 450;
    options.es = false;
    options.vulkan_semantics = false;
    options.separate_shader_objects = true;
    options.enable_420pack_extension = true;
    c.set_common_options(options);

    const spirv_cross::ShaderResources res = c.get_shader_resources();
    const u32 blockBase = vertex ? kGlVertexBlockBase : kGlPixelBlockBase;
    const u32 unitBase = vertex ? kGlVertexUnitBase : kGlPixelUnitBase;
    // The default buffer's slot is looked up from the module only when the caller passes a
    // negative one. Every other uniform block keeps its own binding number, offset by the stage's
    // block base.
    if (defaultSlot < 0) defaultSlot = DefaultBufferSlot(c);
    for (const Resource& r : res.uniform_buffers) {
        const u32 slot = IsDefaultBuffer(c, r.id, r.base_type_id) ? static_cast<u32>(defaultSlot)
                                                                  : c.get_decoration(r.id, spv::DecorationBinding);
        SetBinding(c, r.id, blockBase + slot);
    }
    // Combined samplers (sampler2D) use their own slot; a texture and sampler
    // pair goes to the sampler's unit, where the engine binds the texture it
    // samples with. A texture read without a sampler keeps its own slot.
    for (const Resource& r : res.sampled_images)
        SetBinding(c, r.id, unitBase + c.get_decoration(r.id, spv::DecorationBinding));
    if (!res.separate_images.empty()) {
        // The dummy sampler stands in for images read without a sampler, so
        // build_combined_image_samplers can pair every separate image. A pair with the dummy takes
        // the image's own slot; any other pair takes the sampler's slot.
        const spirv_cross::VariableID dummy = c.build_dummy_sampler_for_combined_images();
        c.build_combined_image_samplers();
        for (const spirv_cross::CombinedImageSampler& pair : c.get_combined_image_samplers()) {
            const u32 slot = pair.sampler_id == dummy ? c.get_decoration(pair.image_id, spv::DecorationBinding)
                                                      : c.get_decoration(pair.sampler_id, spv::DecorationBinding);
            SetBinding(c, pair.combined_id, unitBase + slot);
        }
    }

    if (vertex) {
        for (const Resource& r : res.stage_inputs) {
            const ShaderSemantic_s s = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
            if (!s.name.empty())
                c.set_decoration(r.id, spv::DecorationLocation, GlAttributeLocation(SemanticCode(s.name), s.index));
        }
        LocateVaryings(c, res.stage_outputs);
    } else {
        LocateVaryings(c, res.stage_inputs);
    }

    // Pixel outputs: SV_Target n (COLOR n) at location n.
    const Resource* second = nullptr;
    if (!vertex)
        for (const Resource& r : res.stage_outputs) {
            const ShaderSemantic_s s = ParseSemantic(c.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
            if (s.name != "SV_TARGET" && s.name != "COLOR") continue;  // COLOR n: the DX9 form
            c.set_decoration(r.id, spv::DecorationLocation, s.index);
            if (s.index == 1) second = &r;
        }
    try {
        out->main = c.compile();
        // Cleared first, so a shader without SV_Target1 leaves no earlier dual-source text in
        // `out`.
        out->dualSource.clear();
        if (second) {
            // The second compile reuses the same compiler with SV_Target1 moved to location 0,
            // index 1. These decorations stay changed on `c` after the call returns.
            c.set_decoration(second->id, spv::DecorationLocation, 0);
            c.set_decoration(second->id, spv::DecorationIndex, 1);
            out->dualSource = c.compile();
        }
    } catch (const std::exception& e) {
        if (log) *log = std::string("cannot translate to GLSL: ") + e.what();
        return false;
    }
    return true;
}

}  // namespace orm
