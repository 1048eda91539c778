// The render layer's fixed-function matrix model: projection, modelview and
// texture stacks of 4x4 matrices, one of them current, with load, push, pop and
// multiply on its top entry. Matrices are column-major (math::matrix).
#pragma once
#include <string>
#include <vector>

#include "engine/core/matrix.h"

namespace tyx {

struct MatrixStackEntry {
    math::matrix matrix;
    // Set to identity with the first matrix by LoadIdentity, else left alone.
    math::matrix second;
    u8 identity = 0;
    // The stack position at which the entry was last loaded or multiplied.
    i32 index = 0;
    // Kept through products with translations; cleared by anything else.
    u8 translationOnly = 0;
};

class MatrixStack {
public:
    explicit MatrixStack(i32 depth);

    void LoadIdentity();
    void LoadMatrix(const math::matrix& m);
    // Refused (false) on a full stack.
    bool Push();
    // Refused (false) when only the bottom entry is left.
    bool Pop();
    // top = top x m; the translation-only flag is ANDed with `keepsTranslationOnly`.
    void MultMatrix(const math::matrix& m, bool keepsTranslationOnly);

    const MatrixStackEntry& Top() const { return m_entries[static_cast<size_t>(m_count - 1)]; }
    i32 GetCount() const { return m_count; }
    i32 GetDepth() const { return static_cast<i32>(m_entries.size()); }
    const std::string& GetName() const { return m_name; }

private:
    MatrixStackEntry& TopEntry() { return m_entries[static_cast<size_t>(m_count - 1)]; }

    std::vector<MatrixStackEntry> m_entries;
    i32 m_count = 0;
    std::string m_name;
};

// The three stacks; modelview is current from construction.
class GlMatricies {
public:
    enum Mode_e { kProjection = 0, kModelview = 1 };
    static constexpr i32 kModelviewDepth = 32;
    static constexpr i32 kProjectionDepth = 8;
    static constexpr i32 kTextureDepth = 4;

    GlMatricies();
    GlMatricies(const GlMatricies&) = delete;
    GlMatricies& operator=(const GlMatricies&) = delete;

    void SelectModelview();
    void SelectProjection();
    i32 GetMatrixMode() const { return m_mode; }

    // On the current stack.
    void LoadIdentity() { m_current->LoadIdentity(); }
    void LoadMatrix(const math::matrix& m) { m_current->LoadMatrix(m); }
    bool PushMatrix() { return m_current->Push(); }
    bool PopMatrix() { return m_current->Pop(); }
    void MultMatrix(const math::matrix& m, bool keepsTranslationOnly) { m_current->MultMatrix(m, keepsTranslationOnly); }
    void Translate(f32 x, f32 y, f32 z);
    void Scale(f32 x, f32 y, f32 z);
    // A camera: the projection stack pushed with `projection` on top, then the
    // modelview stack pushed with `modelview` (identity when null); the
    // modelview stack stays current. PopCamera pops both the same way. Both
    // are refused (false, nothing changed) when a stack is full or down to its
    // bottom entry; CameraPushRefusal and CameraPopRefusal name that stack
    // ("projection" or "model-view"), null when the call would be taken.
    bool PushCamera(const math::matrix& projection, const math::matrix* modelview = nullptr);
    bool PopCamera();
    const char* CameraPushRefusal() const;
    const char* CameraPopRefusal() const;

    MatrixStack& Current() { return *m_current; }
    MatrixStack& Projection() { return *m_projectionStack; }
    MatrixStack& Modelview() { return *m_modelviewStack; }
    MatrixStack& Texture() { return *m_textureStack; }
    // Projection top x modelview top: what the default shaders upload.
    math::matrix ModelviewProjection() const;

private:
    MatrixStack* m_projectionStack;
    MatrixStack* m_modelviewStack;
    MatrixStack* m_textureStack;
    MatrixStack* m_current;
    i32 m_mode = kModelview;
    MatrixStack m_modelview{kModelviewDepth};
    MatrixStack m_projection{kProjectionDepth};
    MatrixStack m_texture{kTextureDepth};
};

}  // namespace tyx
