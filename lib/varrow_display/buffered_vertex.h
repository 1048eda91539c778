// Buffered vertices: drawables whose geometry is a prebuilt vertex array
// chosen per frame from one of the two program-wide banks of arrays. Info slot
// 0 draws triangles from bank 0, info slot 1 lines from bank 1 (a filled shape
// and its outline). A draw writes the model matrix, the tinted colour and, on
// request, three vectors into the vertex program's default constants and
// draws the array directly, beside the sprites' shared quad buffer.
#pragma once
#include <vector>

#include "lib/varrow_display/drawable.h"
#include "lib/varrow_display/n_buffered_vertex_array.h"

class gmMachine;

namespace orm {
struct ConstantBufferBinding_s;
}

namespace plexa2d {

class BufferedVertexArrayBank : public common::StrongHandledObject<BufferedVertexArrayBank> {
public:
    void PushBack(NBufferedVertexArray* array) { arrays.emplace_back(array); }
    // The array at index, or null outside the bank.
    NBufferedVertexArray* At(i64 index) const {
        return index >= 0 && index < i64(arrays.size()) ? arrays[size_t(index)].Get() : nullptr;
    }

    std::vector<common::StrongHandle<NBufferedVertexArray>> arrays;
};

// The two bank slots: the index is the info slot whose drawing uses the bank.
constexpr i32 kVertexArrayBankSlots = 2;
// Replaces a slot's bank (index 0 or 1; null empties it).
void SetFramesVertexArrayBank(i32 index, BufferedVertexArrayBank* bank);
BufferedVertexArrayBank* GetFramesVertexArrayBank(i32 index);
// Empties both slots (application shutdown).
void ReleaseVertexArrayBanks();

class BufferedVertexInfo : public SimpleBindableObject {
public:
    enum : u8 { kUpdateNone = 0, kUpdatePaletize = 1, kUpdateVecs = 2 };
    static constexpr u8 kAbsent = 255;

    BufferedVertexInfo();
    BufferedVertexInfo(const BufferedVertexInfo& other) = default;

    // The render state, the point shapes at pixel units 6 and 7, the program.
    void Bind(BindableObject* previous) override;
    // Also finds the registers of "_Model", "_Vec0" and "_Vec1".."_Vec3".
    void SetVertexShader(cg_internal::VertexProgram* shader) override;
    // Links the program of both shaders (the caller checks that both are set).
    void SetShaderUpdateType(u8 type);

    u8 shaderUpdateType = kUpdateNone;
    u8 matrixRegister = kAbsent;
    u8 colourRegister = kAbsent;
    u8 vecRegisters[3] = {kAbsent, kAbsent, kAbsent};
    f32 colours[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
};

class BufferedVertex : public DrawableObjectHasFrame {
public:
    // info must not be null; secondInfo (may be null) takes info slot 1. With
    // a manager the drawable is placed in its grid.
    BufferedVertex(BufferedVertexInfo* info, BufferedVertexInfo* secondInfo, SpriteMng* manager, i32 firstArrayIndex,
                   i32 frameCount);

    i32 GetScriptTypeId() const override;
    // The manager's automatic depth: only the matrix's z translation moves.
    void SetDepth(f32 z) override;
    bool CullTest(const f32 centre[4], const f32 halfSize[4]) override;
    void GetBounds(f32 out[4]) const override;
    void Draw(BindableObject* info, u32 slot) override;

    // Rebuilds the matrix when the transform changed.
    void RefreshMatrix();
    void UpdateTransform();
    void WriteShaderConstants(const BufferedVertexInfo& info, u32 slot, orm::ConstantBufferBinding_s& binding) const;
    // The array of the current frame for an info slot, null when the bank
    // slot is empty or the index falls outside it.
    NBufferedVertexArray* ArrayOf(u32 slot) const;
    // The bounding box (x, y, width, height) of ArrayOf(slot); false without one.
    bool ArrayBox(u32 slot, f32 out[4]) const;

    f32 vertVecs[2][3][4] = {};
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    i32 firstArrayIndex = 0;
    i32 frameCount = 0;

private:
    // The centre and radius of the bounds; false when there is no array.
    bool Circle(f32& cx, f32& cy, f32& r);
};

// The script types NBufferedVertexArray, BufferedVertexInfo, BufferedVertex
// and BufferedVertexArrayBank, the table BufferedVertex and the update-type
// globals.
void RegisterBufferedVertexBindings(gmMachine* machine);

}  // namespace plexa2d
