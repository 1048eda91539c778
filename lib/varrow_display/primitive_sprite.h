// Primitive sprites: untextured vector shapes (a box, a triangle, a circle
// outline, a filled disk, or a polygon taken from a script polygon) held in a
// device buffer of their own and drawn with their own model matrix through a
// buffered-vertex info's constant registers, sorted by the sprite manager
// like any drawable but beside the shared quad buffer. Sprite groups recolour,
// turn and animate lists of drawables with one call.
#pragma once
#include <vector>

#include "engine/common/native_memory.h"
#include "lib/tyx/vram_buffer.h"
#include "lib/varrow_display/drawable.h"

class gmMachine;

namespace varrow_misc {
class Polygon2d;
}

namespace plexa2d {

class BufferedVertexInfo;

class PrimitiveSprite : public DrawableObject {
public:
    // Circles and disks take 1 to this many segments.
    static constexpr i32 kMaxSegments = 65536;

    struct Point {
        f32 position[4];
        f32 colour[4];
    };

    PrimitiveSprite(BufferedVertexInfo* info, SpriteMng* manager);
    ~PrimitiveSprite() override;

    i32 GetScriptTypeId() const override;
    void SetDepth(f32 z) override;
    void Draw(BindableObject* info, u32 slot) override;
    void DetachFromManager() override;

    void GenerateBox(f32 w, f32 h, i32 flags);
    void GenerateTriangle(f32 w, f32 h, i32 flags);
    void GenerateCircle(f32 radius, i32 count, i32 flags, f32 startAngle, bool reverse);
    void GenerateDisk(f32 radius, i32 count, i32 flags, f32 startAngle, bool reverse);
    void GeneratePolygon(varrow_misc::Polygon2d& polygon, i32 flags);
    // At most the point count; a fan of fewer than 3 draws nothing.
    void SetDrawCount(u32 n);
    // Rebuilds the matrix when the transform changed, clearing the mark.
    void UpdateMatrix();

    std::vector<Point> points;
    common::StrongHandle<tyx::VertexArraySpec> layout;
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    i32 primitive = 6;
    u32 drawCount = 0;
    tyx::VertexArrayBinding vertexArray;
    common::NativeCharge pointsCharge;  // the points (native_memory.h); the device charges its copy

private:
    void SetPoints(std::vector<Point>&& shape, i32 primitiveCode);
    void UploadPoints();
    void ComputeTranslation();
};

class GroupedSprite : public common::StrongHandledObject<GroupedSprite> {
public:
    void Add(DrawableObject* drawable) { members.emplace_back(drawable); }
    void Clean() { members.clear(); }
    void SetColor(const f32 c[4]);
    // Every member gets these channels, the others from the first member.
    void SetRGB(f32 r, f32 g, f32 b);
    void SetAlpha(f32 alpha);
    // Members without a frame are skipped.
    void SetFrame(f32 frame);
    void SetAngle(f32 angle);

    std::vector<common::StrongHandle<DrawableObject>> members;
};

void RegisterSpriteGroupBindings(gmMachine* machine);
void RegisterPrimitiveSpriteBindings(gmMachine* machine);

}  // namespace plexa2d
