// Vertex arrays and buffered vertices on the null device: what reaches the
// device buffer, the ranges drawn, the buffered vertex's matrix, bounds and
// the bank lookup by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/main/script_setup.h"
#include "engine/gfx/null/null_device.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "tests/tyx/null_device_fixture.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace {

using plexa2d::BufferedVertex;
using plexa2d::NBufferedVertexArray;
using VertexArrayDrawTest = tyxtest::NullDeviceFixture;

common::StrongHandle<NBufferedVertexArray> Filled(i32 format, i32 capacity, i32 count, i32 layoutMode = 0) {
    common::StrongHandle<NBufferedVertexArray> a(new NBufferedVertexArray(1, capacity, nullptr, format, layoutMode, 7));
    a->BeginWrite();
    for (i32 i = 0; i < count; ++i) {
        const f32 xy[2] = {f32(i), f32(2 * i)};
        std::memcpy(a->Vertex(i), xy, sizeof xy);
    }
    a->count = count;
    return a;
}

TEST_F(VertexArrayDrawTest, UploadsSendTheWholeStagingAndRangesAreCut) {
    ASSERT_TRUE(tyx::CreateSharedDrawingResources());
    BeginFrame();
    common::StrongHandle<NBufferedVertexArray> a = Filled(NBufferedVertexArray::kPosition4fColor4f, 12, 10);
    EXPECT_EQ(a->BytesAllocated(), 12 * 32);
    a->UploadWithBounds();
    EXPECT_EQ(a->cursor, nullptr);
    const f32 box[4] = {0, 0, 9, 18};
    EXPECT_EQ(std::memcmp(a->boundingBox, box, sizeof box), 0);
    const auto* buffer = static_cast<orm::NullBuffer_c*>(a->buffers[0].GetBufferRef()->GetBuffer());
    ASSERT_EQ(buffer->GetBytes().size(), 12u * 32u);
    EXPECT_EQ(std::memcmp(buffer->GetBytes().data(), a->staging, 12 * 32), 0);

    // Lines of an array made by script are the device's own line list.
    a->Render(orm::kPrimLineList, 2, -1, 0);
    EXPECT_EQ(Log().back(), "DrawIndexed 1 2 8 0");
    const size_t before = Log().size();
    a->Render(orm::kPrimLineList, 10, -1, 0);
    a->Render(orm::kPrimTriangleList, 12, 3, 0);
    a->Render(orm::kPrimTriangleList, 0, 0, 0);
    EXPECT_EQ(Log().size(), before);
    // Past the capacity the range is cut.
    a->Render(orm::kPrimTriangleList, 6, 100, 0);
    EXPECT_EQ(Log().back(), "DrawIndexed 3 6 6 0");

    // Outlines (layout mode 1) draw their segments by the line expansion.
    common::StrongHandle<NBufferedVertexArray> outline = Filled(NBufferedVertexArray::kPosition3fColor4b, 8, 8, 1);
    outline->Upload();
    outline->Render(orm::kPrimLineList, 0, -1, 0);
    EXPECT_EQ(Log().back(), "DrawIndexedInstanced 4 0 8 0 4");
    tyx::ReleaseSharedDrawingResources();
}

struct BankSlots {
    ~BankSlots() { plexa2d::ReleaseVertexArrayBanks(); }
};

TEST_F(VertexArrayDrawTest, ABufferedVertexPlacesTheArrayOfItsFrame) {
    BankSlots slots;
    common::StrongHandle<plexa2d::BufferedVertexArrayBank> bank(new plexa2d::BufferedVertexArrayBank());
    for (i32 i = 0; i < 4; ++i) {
        common::StrongHandle<NBufferedVertexArray> a = Filled(NBufferedVertexArray::kPosition4f, 2, 0);
        const f32 box[4] = {f32(i), 0, 20, 10};
        std::memcpy(a->boundingBox, box, sizeof box);
        bank->PushBack(a.Get());
    }
    plexa2d::SetFramesVertexArrayBank(0, bank.Get());
    common::StrongHandle<plexa2d::BufferedVertexInfo> info(new plexa2d::BufferedVertexInfo());
    EXPECT_EQ(info->matrixRegister, 255);
    EXPECT_EQ(info->vecRegisters[2], 255);
    common::StrongHandle<BufferedVertex> v(new BufferedVertex(info.Get(), nullptr, nullptr, 1, 3));

    struct Case {
        f32 frame;
        i32 array;  // -1: none
    } cases[] = {{0, 1}, {1.9f, 2}, {-0.5f, 1}, {2.0f, 3}, {3.0f, -1}, {-1.0f, 0}, {-2.0f, -1}, {NAN, -1}, {1e30f, -1}};
    for (const Case& c : cases) {
        v->frame = c.frame;
        EXPECT_EQ(v->ArrayOf(0), c.array < 0 ? nullptr : bank->At(c.array)) << c.frame;
        EXPECT_EQ(v->ArrayOf(1), nullptr);
    }

    // Angle a quarter turn, scale (2, 1), pivot (10, 5) at position (100, 50):
    // the pivot point of the geometry lands on the position.
    v->frame = 0;  // array 1: box (1, 0, 20, 10)
    v->angle = 1.5707964f;
    v->scale[0] = 2;
    v->pivot[0] = 10;
    v->pivot[1] = 5;
    v->position[0] = 100;
    v->position[1] = 50;
    v->MarkTransformChanged();
    f32 bounds[4];
    v->GetBounds(bounds);
    const f64 c = std::cos(f64(1.5707964f)), s = std::sin(f64(1.5707964f));
    EXPECT_FLOAT_EQ(v->matrix[0], f32(2 * c));
    EXPECT_FLOAT_EQ(v->matrix[1], f32(2 * s));
    EXPECT_FLOAT_EQ(v->matrix[4], f32(-s));
    EXPECT_NEAR(v->matrix[12], 105.0f, 1e-4f);  // 100 - 2c*10 + s*5
    EXPECT_NEAR(v->matrix[13], 30.0f, 1e-4f);   // 50 - 2s*10 - c*5
    EXPECT_EQ(v->flags & BufferedVertex::kTransformChanged, 0u);
    // Centre of the box, (11, 5), through the matrix: (100, 52); the radius
    // of the scaled half box.
    const f32 r = std::sqrt(5.0f * 5.0f + 20.0f * 20.0f);
    EXPECT_NEAR(bounds[0], 100.0f - r, 1e-3f);
    EXPECT_NEAR(bounds[1], 52.0f - r, 1e-3f);
    EXPECT_NEAR(bounds[3], 52.0f + r, 1e-3f);

    // The manager's depth moves only the z translation; a frame outside the
    // bank bounds to the position.
    v->SetDepth(7);
    EXPECT_EQ(v->matrix[14], 7.0f);
    EXPECT_NEAR(v->matrix[12], 105.0f, 1e-4f);
    v->frame = 5;
    v->GetBounds(bounds);
    EXPECT_EQ(bounds[0], 100.0f);
    EXPECT_EQ(bounds[3], 50.0f);
}

// A serialized vertex array goes both ways through its device buffer: writing
// it sends the staging memory up again, and the array read back has its
// vertices in its own buffer before anything draws it.
TEST_F(VertexArrayDrawTest, SerializedArraysKeepTheirDeviceBuffersCurrent) {
    ASSERT_TRUE(tyx::CreateSharedDrawingResources());
    BeginFrame();
    {
        gmMachine machine;
        SetUpGameScripting(&machine);
        ASSERT_EQ(machine.RunSource(R"(
global manager = K.NewVramManager();
global verts = K.NewNBufferedVertexArray(1, "POSITION_4F_COLOR_4F", 4, manager);
verts.Begin();
verts.PushBack(vector4(1, 2, 3, 1), vector4(1, 0, 0, 1));
verts.PushBack(vector4(4, 5, 6, 1), vector4(0, 1, 0, 1));
verts.End();
)", nullptr, true, "vertex_arrays"), 0);
        const gmVariable manager = machine.GetGlobals()->GetByName(&machine, "manager");
        const gmVariable verts = machine.GetGlobals()->GetByName(&machine, "verts");
        auto deviceBytes = [](NBufferedVertexArray* a) {
            const auto* buffer = static_cast<orm::NullBuffer_c*>(a->buffers[0].GetBufferRef()->GetBuffer());
            return buffer->GetBytes();
        };
        auto* written = StrongWrapper<NBufferedVertexArray>::FromVariable(&machine, verts);
        ASSERT_NE(written, nullptr);
        // Staging changed behind the device's back is what the stream carries
        // and what the device holds afterwards.
        reinterpret_cast<f32*>(written->Vertex(1))[0] = 40.0f;
        const size_t bytes = 4 * 32;
        ASSERT_NE(std::memcmp(deviceBytes(written).data(), written->staging, bytes), 0);

        varrow_misc::ScriptValueSerializer writer;
        writer.Map(&machine, manager);
        std::vector<u8> stream;
        std::string error;
        writer.SerializeTo(&machine, verts, stream, &error);
        ASSERT_EQ(error, "");
        EXPECT_EQ(written->cursor, nullptr);
        EXPECT_EQ(std::memcmp(deviceBytes(written).data(), written->staging, bytes), 0);

        varrow_misc::ScriptValueSerializer reader;
        reader.Map(&machine, manager);
        const gmVariable read = reader.DeserializeFrom(&machine, stream.data(), stream.size());
        ASSERT_EQ(read.m_type, verts.m_type);
        auto* copy = StrongWrapper<NBufferedVertexArray>::FromVariable(&machine, read);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->count, 2);
        ASSERT_EQ(deviceBytes(copy).size(), bytes);
        EXPECT_EQ(std::memcmp(deviceBytes(copy).data(), written->staging, 2 * 32), 0);
        EXPECT_EQ(reinterpret_cast<const f32*>(deviceBytes(copy).data() + 32)[0], 40.0f);
        ShutdownGameScripting(&machine);
    }
    tyx::ReleaseSharedDrawingResources();
}

}  // namespace
