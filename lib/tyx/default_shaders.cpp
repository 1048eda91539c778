/*
 * Builds and drives the default shader set. Four Cg shaders are made and then either loaded or
 * handed device shaders, and are paired into a textured and an untextured device program. Begin
 * and End are counted for nesting, and only the first Begin does any work: it selects the program
 * and writes the owner's ModelviewProjection and colour into the vertex constants. That write is
 * skipped when the same values already sit in an unchanged buffer. BeginVertex shares Begin's
 * nesting count, while BeginFragment keeps its own.
 */
#include "lib/tyx/default_shaders.h"

#include <cstring>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/glwrap.h"

namespace tyx {

using namespace tyx_internal;

namespace {
const f32 kWhite[4] = {1, 1, 1, 1};
}

DefaultShaderSet::~DefaultShaderSet() = default;

void DefaultShaderSet::MakeShaders() {
    // Each call replaces the shaders any earlier call made, so Load and UseShaders always start
    // from fresh objects.
    m_texturedVertex = new DefaultVertShader(nullptr);
    m_texturedFragment = new DefaultFragShader(nullptr);
    m_untexturedVertex = new DefaultVertShader(nullptr);
    m_untexturedFragment = new DefaultFragShaderNoTex(nullptr);
}

void DefaultShaderSet::GetPrograms() {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    // Cleared first, so a missing device or a shader that failed to load leaves the program null
    // rather than stale.
    m_texturedProgram = nullptr;
    m_untexturedProgram = nullptr;
    if (!device) return;
    if (m_texturedVertex->GetDeviceShader() && m_texturedFragment->GetDeviceShader())
        m_texturedProgram =
            device->GetShaderProgram(m_texturedVertex->GetDeviceShader(), m_texturedFragment->GetDeviceShader());
    if (m_untexturedVertex->GetDeviceShader() && m_untexturedFragment->GetDeviceShader())
        m_untexturedProgram =
            device->GetShaderProgram(m_untexturedVertex->GetDeviceShader(), m_untexturedFragment->GetDeviceShader());
}

void DefaultShaderSet::Load() {
    MakeShaders();
    m_texturedVertex->Load(kTexturedVertex);
    m_texturedFragment->Load(kTexturedFragment);
    m_untexturedVertex->Load(kUntexturedVertex);
    m_untexturedFragment->Load(kUntexturedFragment);
    GetPrograms();
}

void DefaultShaderSet::UseShaders(orm::Shader_c* texturedVertex, orm::Shader_c* texturedFragment,
                                  orm::Shader_c* untexturedVertex, orm::Shader_c* untexturedFragment) {
    MakeShaders();
    m_texturedVertex->SetDeviceShader(texturedVertex);
    m_texturedFragment->SetDeviceShader(texturedFragment);
    m_untexturedVertex->SetDeviceShader(untexturedVertex);
    m_untexturedFragment->SetDeviceShader(untexturedFragment);
    GetPrograms();
}

CgFragmentShader* DefaultShaderSet::FragmentOf(bool textured) const {
    return textured ? static_cast<CgFragmentShader*>(m_texturedFragment.Get())
                    : static_cast<CgFragmentShader*>(m_untexturedFragment.Get());
}

void DefaultShaderSet::Begin() {
    // The count rises even when the checks below return early, so the matching End still balances
    // it.
    if (++m_beginCount != 1) return;
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ctx || !m_owner || !m_texturedVertex) return;
    // Remembered so that End closes the fragment shader that was actually begun, even if
    // SetTextured is called in between.
    m_begunTextured = m_textured;
    ctx->SetShaderProgram(m_textured ? m_texturedProgram.Get() : m_untexturedProgram.Get());
    if (m_textured) m_texturedFragment->Begin(*m_owner);
    const math::matrix mvp = m_owner->ModelviewProjection();
    const f32* colour = m_useCurrentColour ? m_owner->GetColor() : kWhite;
    orm::ShaderProgram_c* program = ctx->GetShaderProgram();
    // The first vertex binding is taken as the constant buffer that an earlier upload may have
    // written.
    const orm::ConstantBufferBinding_s* constants =
        program && !program->GetVertexBindings().empty() ? &program->GetVertexBindings()[0] : nullptr;
    // Reuse needs the same buffer object, an unchanged write count and byte-equal matrix and
    // colour. For example, two Begins with the same camera and colour bind the buffer again
    // without locking it.
    if (constants && constants->layout && constants->buffer && constants->buffer == m_uploaded.buffer &&
        constants->buffer->GetWriteCount() == m_uploaded.writeCount &&
        std::memcmp(mvp.m, m_uploaded.matrix, sizeof mvp.m) == 0 &&
        std::memcmp(colour, m_uploaded.colour, sizeof m_uploaded.colour) == 0) {
        ctx->SetConstantBuffer(*constants);
        return;
    }
    // Variables the program lacks (FindVariable below 0) are skipped; the colour write is 16
    // bytes, four floats.
    orm::ConstantBufferBinding_s* binding = ctx->LockVertexConstantBuffer(-1, -1);
    if (!binding || !binding->mapped) return;
    if (const int index = binding->FindVariable("_ModelviewProjection"); index >= 0)
        binding->WriteVariable(index, mvp.m, sizeof mvp.m);
    if (const int index = binding->FindVariable("_GlobalColor"); index >= 0)
        binding->WriteVariable(index, colour, 16);
    // The reference is taken before Unlock and its write count read after it, so the next Begin
    // compares against a count that includes this write.
    orm::GfxRef<orm::GfxBuffer_c> written = binding->buffer;
    binding->Unlock(true);
    m_uploaded.buffer = written;
    m_uploaded.writeCount = written ? written->GetWriteCount() : 0;
    std::memcpy(m_uploaded.matrix, mvp.m, sizeof mvp.m);
    std::memcpy(m_uploaded.colour, colour, sizeof m_uploaded.colour);
}

void DefaultShaderSet::End() {
    if (m_beginCount <= 0) return;
    // Only the last End closes a shader, and only the textured fragment one, because Begin only
    // begins that one.
    if (--m_beginCount < 1 && m_begunTextured && m_texturedFragment) m_texturedFragment->End();
}

void DefaultShaderSet::BeginVertex() {
    if (++m_beginCount != 1 || !m_owner || !m_texturedVertex) return;
    // The vertex shader uploads its own arguments: the colour goes with the
    // matrix, as the set's Begin writes it.
    m_texturedVertex->Arg<0>().Set(m_useCurrentColour ? m_owner->GetColor() : kWhite);
    m_texturedVertex->Arg<1>().Set(m_owner->ModelviewProjection().m);
    m_texturedVertex->Begin(*m_owner);
}

void DefaultShaderSet::EndVertex() {
    if (m_beginCount <= 0) return;
    if (--m_beginCount < 1 && m_texturedVertex) m_texturedVertex->End();
}

void DefaultShaderSet::BeginFragment() {
    // Uses a counter separate from Begin's, so a fragment bracket can nest inside a Begin.
    if (++m_fragmentBeginCount != 1 || !m_owner || !m_texturedFragment) return;
    m_fragmentBegunTextured = m_textured;
    FragmentOf(m_textured)->Begin(*m_owner);
}

void DefaultShaderSet::EndFragment() {
    if (m_fragmentBeginCount <= 0) return;
    // Closes the shader chosen at begin time; the m_texturedFragment test only checks that the
    // shaders exist.
    if (--m_fragmentBeginCount < 1 && m_texturedFragment) FragmentOf(m_fragmentBegunTextured)->End();
}

void DefaultShaderSet::Restart() {
    if (m_beginCount <= 0) return;
    // Dropping the count to 1 makes End and Begin take their first-level paths. At nesting 3 the
    // count goes 3, 1, 0, 1 and back to 3.
    const i32 nesting = m_beginCount;
    m_beginCount = 1;
    End();
    Begin();
    m_beginCount = nesting;
}

}  // namespace tyx
