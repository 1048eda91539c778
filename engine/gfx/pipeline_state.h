// Bundled pipeline states, draw calls, time queries and command lists.
#pragma once
#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/vertex_declaration.h"

namespace orm {

class Shader_c;

struct VertexStateDesc_s {
    GfxRef<Shader_c> shader;
    GfxRef<VertexDeclaration_c> declaration;
    GfxRef<SamplerState_c> samplers[16];
    GfxRef<GfxBuffer_c> constantBuffers[16];
};

struct PixelStateDesc_s {
    GfxRef<Shader_c> unusedShader;
    GfxRef<Shader_c> shader;
    u32 unused[2] = {0, 0};
    GfxRef<BlendState_c> blend;
    GfxRef<SamplerState_c> samplers[16];
    GfxRef<GfxBuffer_c> constantBuffers[16];
};

class VertexState_c : public GfxResource_c {};
class PixelState_c : public GfxResource_c {};

// Keeps a copy of the description and only hands it back; nothing native is built from it.
class NullVertexState_c : public VertexState_c {
public:
    explicit NullVertexState_c(const VertexStateDesc_s& desc) : m_desc(desc) {}
    const VertexStateDesc_s& GetDesc() const { return m_desc; }

private:
    VertexStateDesc_s m_desc;
};

// Same as NullVertexState_c, for the pixel-stage description.
class NullPixelState_c : public PixelState_c {
public:
    explicit NullPixelState_c(const PixelStateDesc_s& desc) : m_desc(desc) {}
    const PixelStateDesc_s& GetDesc() const { return m_desc; }

private:
    PixelStateDesc_s m_desc;
};

struct DrawCallDesc_s {
    GfxRef<GfxResource_c> unusedResource;
    GfxRef<VertexArray_c> vertexArray;
    GfxRef<GfxBuffer_c> indexBuffer;  // null for non-indexed draws
    u32 primitive = 3;
    i32 baseVertex = 0;
    u32 first = 0;
    u32 count = 0;
    u32 unused[2] = {0, 0};
};

// By default SetDescription ignores its argument and GetDesc returns null, so a caller must check
// GetDesc for null. Only a subclass that stores the description, such as NullDrawCall_c, makes it
// readable.
class DrawCall_c : public GfxResource_c {
public:
    virtual void SetDescription(const DrawCallDesc_s& desc) { (void)desc; }
    virtual VertexDeclaration_c* GetDeclaration() = 0;
    virtual const DrawCallDesc_s* GetDesc() const { return nullptr; }
};

class NullDrawCall_c : public DrawCall_c {
public:
    explicit NullDrawCall_c(const DrawCallDesc_s& desc) : m_desc(desc) {}
    // Replaces the whole stored description, vertex array and index buffer included.
    void SetDescription(const DrawCallDesc_s& desc) override { m_desc = desc; }
    VertexDeclaration_c* GetDeclaration() override {
        // The declaration comes from the vertex array, so a description without one gives null
        // rather than failing.
        return m_desc.vertexArray ? m_desc.vertexArray->GetDeclaration() : nullptr;
    }
    const DrawCallDesc_s* GetDesc() const override { return &m_desc; }

private:
    DrawCallDesc_s m_desc;
};

class GfxTimeQuery_c : public GfxResource_c {
public:
    enum Result_e { kReady = 0, kNotReady = 1, kFailed = 2 };
    virtual void Begin() = 0;
    virtual void End() = 0;
    // The int returned holds one of the Result_e values.
    virtual int GetResult(u64* start, u64* end, u64* frequency) = 0;
};

class CommandList_c : public GfxResource_c {};

}  // namespace orm
