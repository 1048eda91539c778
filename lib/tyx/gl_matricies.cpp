/*
 * Implements OpenGL-style matrix stacks. Each MatrixStack keeps a fixed number of entries and a
 * count, and loads and multiplies edit the top entry. GlMatricies holds projection, model-view and
 * texture stacks and routes edits to the selected one. It pushes and pops a projection and
 * model-view pair together as a camera, and combines their tops into ModelviewProjection.
 */
#include "lib/tyx/gl_matricies.h"

namespace tyx {

// A depth of 0 or less becomes 1. The Push puts in one identity entry, so the stack is never empty
// and Pop stops at a count of 1.
MatrixStack::MatrixStack(i32 depth) : m_entries(static_cast<size_t>(depth > 0 ? depth : 1)) { Push(); }

void MatrixStack::LoadIdentity() {
    MatrixStackEntry& e = TopEntry();
    e.matrix = math::matrix::Identity();
    e.second = e.matrix;
    e.identity = 1;
    // Records the level that last set this entry; a pushed entry inherits its parent's value until
    // it is edited.
    e.index = m_count - 1;
    e.translationOnly = 1;
}

void MatrixStack::LoadMatrix(const math::matrix& m) {
    MatrixStackEntry& e = TopEntry();
    e.matrix = m;
    e.identity = 0;
    e.index = m_count - 1;
    e.translationOnly = 0;
}

bool MatrixStack::Push() {
    if (m_count == 0) {
        m_count = 1;
        LoadIdentity();
        return true;
    }
    if (m_count >= GetDepth()) return false;
    const MatrixStackEntry& top = Top();
    MatrixStackEntry& next = m_entries[static_cast<size_t>(m_count)];
    // The new top starts as a copy of its parent's matrix and flags; a full stack refuses the
    // push.
    next.matrix = top.matrix;
    next.identity = top.identity;
    next.index = top.index;
    next.translationOnly = top.translationOnly;
    ++m_count;
    return true;
}

bool MatrixStack::Pop() {
    if (m_count <= 1) return false;
    --m_count;
    return true;
}

void MatrixStack::MultMatrix(const math::matrix& m, bool keepsTranslationOnly) {
    MatrixStackEntry& e = TopEntry();
    e.matrix.Multiply(m, e.matrix);
    e.identity = 0;
    e.index = m_count - 1;
    // The flag survives only while every multiply keeps it, so Translate followed by Scale clears
    // it.
    e.translationOnly = e.translationOnly && keepsTranslationOnly ? 1 : 0;
}

GlMatricies::GlMatricies()
    : m_projectionStack(&m_projection),
      m_modelviewStack(&m_modelview),
      m_textureStack(&m_texture),
      m_current(&m_modelview) {}

void GlMatricies::SelectModelview() {
    m_current = m_modelviewStack;
    m_mode = kModelview;
}

void GlMatricies::SelectProjection() {
    m_current = m_projectionStack;
    m_mode = kProjection;
}

const char* GlMatricies::CameraPushRefusal() const {
    // Both stacks are checked before either is touched, so a camera push never leaves only the
    // projection pushed.
    if (m_projectionStack->GetCount() >= m_projectionStack->GetDepth()) return "projection";
    if (m_modelviewStack->GetCount() >= m_modelviewStack->GetDepth()) return "model-view";
    return nullptr;
}

const char* GlMatricies::CameraPopRefusal() const {
    if (m_projectionStack->GetCount() <= 1) return "projection";
    if (m_modelviewStack->GetCount() <= 1) return "model-view";
    return nullptr;
}

bool GlMatricies::PushCamera(const math::matrix& projection, const math::matrix* modelview) {
    if (CameraPushRefusal()) return false;
    SelectProjection();
    PushMatrix();
    LoadMatrix(projection);
    SelectModelview();
    PushMatrix();
    if (modelview) LoadMatrix(*modelview);
    else LoadIdentity();
    return true;
}

bool GlMatricies::PopCamera() {
    if (CameraPopRefusal()) return false;
    SelectProjection();
    PopMatrix();
    SelectModelview();
    PopMatrix();
    return true;
}

void GlMatricies::Translate(f32 x, f32 y, f32 z) {
    math::matrix t = math::matrix::Identity();
    // The translation goes in elements 12 to 14, the column-major layout OpenGL uses.
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    m_current->MultMatrix(t, true);
}

void GlMatricies::Scale(f32 x, f32 y, f32 z) {
    math::matrix s = math::matrix::Identity();
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    m_current->MultMatrix(s, false);
}

math::matrix GlMatricies::ModelviewProjection() const {
    math::matrix r;
    m_projectionStack->Top().matrix.Multiply(m_modelviewStack->Top().matrix, r);
    return r;
}

}  // namespace tyx
