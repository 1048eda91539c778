// What sprite managers draw: drawables (transform, colour, visibility, group
// mask, priority and one or two bindable infos) and bindable infos (the render
// state many drawables share: render pass, shaders, texture and modes). The
// program-wide set of drawable script types turns script values into drawables.
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/shader_program.h"
#include "lib/varrow_display/shader_programs.h"

#include <initializer_list>
#include <vector>

#include "script/gmBind.h"

class gmMachine;
class gmThread;
struct gmVariable;

namespace plexa2d {

class SpriteMng;

class BindableObject : public common::StrongHandledObject<BindableObject> {
public:
    BindableObject() : batchKey(this) {}
    BindableObject(const BindableObject& other)
        : common::StrongHandledObject<BindableObject>(other), renderPass(other.renderPass), batchKey(this) {}
    // Binds the info's state; `previous` is the info bound before.
    virtual void Bind(BindableObject* previous) = 0;
    virtual void Unbind() {}

    i32 renderPass = 0;  // 0..3
    // The draw loop rebinds when the next entry's key differs from the bound one.
    const void* batchKey;
};

enum : i32 { kModeCount = 3 };  // blend, depth and mask modes run 0..2

class SimpleBindableObject : public BindableObject {
public:
    SimpleBindableObject() = default;
    SimpleBindableObject(const SimpleBindableObject& other) = default;
    ~SimpleBindableObject() override;

    // Replace the shader (no-op for the same one) and drop the linked program.
    virtual void SetVertexShader(cg_internal::VertexProgram* shader);
    virtual void SetFragmentShader(cg_internal::FragmentProgram* shader);
    // The preset blend and depth states of the modes on the thread's GlWrap.
    void ApplyRenderState();

    orm::GfxRef<orm::ShaderProgram_c> shaderProgram;
    common::StrongHandle<cg_internal::VertexProgram> vertexShader;
    common::StrongHandle<cg_internal::FragmentProgram> fragmentShader;
    i32 blendMode = -1;
    i32 depthMode = -1;
    i32 maskMode = -1;
    i32 lineMode = -1;
    i32 alphaMode = -1;
};

// The state in which nothing is bound yet.
class DefaultBindableObject final : public SimpleBindableObject {
public:
    void Bind(BindableObject*) override {}
};

class DrawableObject : public common::StrongHandledObject<DrawableObject> {
public:
    // kInMovedList: the drawable waits in its manager's moved list to be put
    // into the grid cells of its new place.
    enum Flags_e : u32 { kVisible = 1, kTransformChanged = 2, kInView = 4, kUsesGrid = 8, kInMovedList = 16 };

    // Both may be null; with a manager the drawable registers with it.
    DrawableObject(SpriteMng* manager, BindableObject* info);
    ~DrawableObject() override;

    virtual i32 GetScriptTypeId() const = 0;
    virtual void SetColor(f32 r, f32 g, f32 b, f32 a);
    virtual void SetDepth(f32 z) { depth = z; }
    virtual bool CullTest(const f32 centre[4], const f32 halfSize[4]);
    virtual void GetBounds(f32 out[4]) const;
    virtual void Draw(BindableObject* info, u32 infoIndex) = 0;
    // Out of the manager's lists and without infos; the manager reference stays.
    virtual void DetachFromManager();

    void SetVisible(bool visible);
    bool IsVisible() const { return flags & kVisible; }
    void SetGroup(u32 mask) { flags = (flags & 0xFFFFu) | (mask & 0xFFFFu) << 16; }
    bool MatchesGroup(u32 visibleGroup) const { return ((flags >> 16) & visibleGroup) != 0; }
    void SetPriority(u32 p);
    // Stores the info in every used slot.
    void SetInfos(BindableObject* info);
    // After a move: bit 1, and (once until the manager re-grids it) the
    // manager's moved list for grid users.
    void MarkTransformChanged();
    void ComputeGridCells();

    common::StrongHandle<SpriteMng> manager;
    u32 gridCells = 0xFFFFFFFFu;
    common::StrongHandle<BindableObject> infos[2];
    u32 infoCount = 1;
    f32 position[2] = {0, 0};
    f32 depth = 0;
    f32 angle = 0;
    f32 colour[4] = {1, 1, 1, 1};
    f32 scale[2] = {1, 1};
    f32 pivot[2] = {0, 0};
    u32 flags = kVisible;
    u32 priority = 0;
    u32 order = 0x80000000u;
    // Where the manager last put this drawable in its registered and visible
    // lists, so that removing it finds its slot without a search (checked
    // before use: a stale place falls back to searching).
    u32 registeredSlot = 0;
    u32 visibleSlot = 0;
};

// The drawable's model matrix (column-major): translate(position, depth) x
// rotate about z by the angle x scale(scale, 1) x translate(-pivot).
void ComputeModelMatrix(const DrawableObject& drawable, f32 out[16]);

class DrawableObjectHasFrame : public DrawableObject {
public:
    using DrawableObject::DrawableObject;
    f32 frame = 0;
};

// --- per-drawable shader vectors ---------------------------------------------

// The indices of "_Vec0", "_Vec1" and "_Vec2" in the program's vertex-stage
// default constants, 255 for each the program lacks.
void FindVecRegisters(orm::ShaderProgram_c* program, u8 out[3]);
// Flushes the shared quad buffer and writes the three vectors into the bound
// program's vertex constants (those whose register is not 255), so that the
// drawable that follows draws in a batch of its own.
void UploadVertVecs(const u8 registers[3], const f32 vectors[3][4]);

// --- drawable script types ----------------------------------------------------

using DrawableFromNative = DrawableObject* (*)(void* native);
using NativeFromDrawable = void* (*)(DrawableObject* drawable);

// Adds a script type whose values hold a drawable (at registration); without
// `toNative` the drawable's address is the script object's.
void AddDrawableScriptType(i32 typeId, DrawableFromNative convert, NativeFromDrawable toNative = nullptr);
template <class T>
void AddDrawableScriptType(i32 typeId) {
    AddDrawableScriptType(
        typeId, [](void* p) -> DrawableObject* { return static_cast<T*>(p); },
        [](DrawableObject* d) -> void* { return static_cast<T*>(d); });
}
// The type ids of Sprite2D and BufferedVertex, the frame-animated types.
void SetFrameAnimatedScriptType(i32 typeId);
void SetVaFontScriptType(i32 typeId);

DrawableObject* GetDrawableFromVariable(const gmVariable& value);
// The drawable as a value of its own script type (one reference added), or
// null for null or a drawable of no registered type.
gmVariable DrawableToVariable(gmMachine* machine, DrawableObject* drawable);
DrawableObject* GetFrameAnimatedDrawable(const gmVariable& value);
DrawableObject* AsFrameAnimatedDrawable(DrawableObject* drawable);
DrawableObject* AsVaFont(DrawableObject* drawable);

// The receiver of a bound method as a drawable (null after logging when it is none).
DrawableObject* SelfDrawable(const gmBindArgs& args);

// Pushes a vector4 value.
void PushVector4(gmThread* thread, const f32 v[4]);

// A float argument read without a type check: a float, an int's value, else
// payload word 0's 32 bits as a float.
f32 RawFloat(const gmVariable& value);

// The records of the named drawable script functions that every drawable type
// shares (each type binds the subset its scripts have).
std::vector<gmBindingRecord> DrawableRecords(std::initializer_list<const char*> scriptNames);

}  // namespace plexa2d
