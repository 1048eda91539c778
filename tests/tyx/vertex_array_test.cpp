/*
 * Exercises the vertex array layer on the null device fixture: format codes and their sizes,
 * half-float conversion, the declaration a spec builds from its enabled attributes, client-memory
 * draws through a spec's dynamic buffer and array, and buffer draws through VertexArrayBinding. A
 * spec's mask and attributes are set first; the declaration is read once EnableClientState or
 * DrawArrays has used the spec. Results are checked through the returned objects, the wrap's
 * enabled mask and the text lines the null device logs. The binding test creates the shared
 * drawing resources first and releases them at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/tyx/vram_buffer.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using namespace tyx;
using VertexArrayTest = tyxtest::NullDeviceFixture;

// Codes outside the table, 40 and -1, give size 0 rather than failing. For code 20 the test
// expects attributes 0 and 3, with attribute 3 starting at byte 12 of a 16-byte vertex.
TEST(VertexFormats, SizesAndLayouts) {
    EXPECT_EQ(VertexFormatSize(5), 4);
    EXPECT_EQ(VertexFormatSize(40), 0);
    EXPECT_EQ(VertexFormatSize(-1), 0);
    EXPECT_EQ(VertexFormatSize(39), 64);
    VertexArraySpec spec(20);
    EXPECT_EQ(spec.GetEnabledMask(), 1u << 0 | 1u << 3);
    EXPECT_EQ(spec.Attribute(3).type, 3);
    EXPECT_EQ(spec.Attribute(3).declType, 2);
    EXPECT_EQ(spec.Attribute(3).offset, 12);
    EXPECT_EQ(spec.Attribute(3).stride, 16);
    // The caller's base goes to the first attribute only.
    VertexArraySpec based;
    // With base 100, attribute 0 moves to offset 100, while attribute 8 keeps its in-vertex offset
    // of 8.
    based.SetupFormat(24, 100);
    EXPECT_EQ(based.Attribute(0).offset, 100);
    EXPECT_EQ(based.Attribute(8).offset, 8);
    // Unknown codes set nothing.
    VertexArraySpec none(40);
    EXPECT_EQ(none.GetEnabledMask(), 0u);
}

TEST(VertexFormats, HalfToFloatAsTheFormatsStoreIt) {
    struct Case {
        u16 half;
        float value;
    };
    // Each expected value is exactly representable as a float, so exact equality is used.
    const Case cases[] = {{0x3C00, 1.0f}, {0xC000, -2.0f}, {0x0000, 0.0f}, {0x3800, 0.5f}, {0x8000, -0x1p-15f}};
    for (const Case& c : cases) EXPECT_EQ(HalfToFloat(c.half), c.value) << std::hex << c.half;
    // HalfVec4ToFloat4 is checked against the same conversions, four at a time.
    const u16 four[4] = {0x3C00, 0xC000, 0, 0x3800};
    float out[4];
    HalfVec4ToFloat4(four, out);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[3], 0.5f);
}

// Format 21 enables attributes 0, 3 and 8. EnableClientState copies that mask to the wrap and
// DisableClientState clears it. The three elements come out as position, colour and texture
// coordinate 0, totalling 24 bytes.
TEST_F(VertexArrayTest, DeclarationOrdersElementsByOffset) {
    VertexArraySpec spec(21);
    spec.EnableClientState(*wrap);
    EXPECT_EQ(wrap->enabledAttributes, 1u << 0 | 1u << 3 | 1u << 8);
    orm::VertexDeclaration_c* d = spec.GetDeclaration();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GetElementCount(), 3u);
    EXPECT_EQ(d->GetElement(0).semantic, orm::kSemanticPosition);
    EXPECT_EQ(d->GetElement(1).semantic, orm::kSemanticColour);
    EXPECT_EQ(d->GetElement(2).semantic, orm::kSemanticTexcoord);
    EXPECT_EQ(d->GetElement(2).semanticIndex, 0);
    EXPECT_EQ(d->GetTotalSize(), 24u);
    spec.DisableClientState(*wrap);
    EXPECT_EQ(wrap->enabledAttributes, 0u);

    // Offsets, not indices, decide the order; the elements are packed tightly.
    VertexArraySpec custom;
    // Attribute 9 gets a smaller offset than attribute 0, so it becomes element 0 even though its
    // index is higher. As attribute 9 it is texture coordinate 1, where attribute 8 gave index 0
    // above. The next element lands at offset 8 because elements are packed.
    custom.Attribute(9) = {2, 0, 20, 0, 0};
    custom.Attribute(0) = {3, 0, 20, 8, 0};
    custom.SetEnabledMask(1u << 0 | 1u << 9);
    custom.EnableClientState(*wrap);
    ASSERT_NE(custom.GetDeclaration(), nullptr);
    EXPECT_EQ(custom.GetDeclaration()->GetElement(0).semantic, orm::kSemanticTexcoord);
    EXPECT_EQ(custom.GetDeclaration()->GetElement(0).semanticIndex, 1);
    EXPECT_EQ(custom.GetDeclaration()->GetElement(1).offset, 8u);
}

// 100 vertices at the 16-byte stride of format 20 need 1600 bytes. The draw of 50 needs only 800,
// so it reuses the same buffer. 150 vertices need 2400 bytes and grow it; byte 2399 holding the
// fill value 7 shows that the whole copy arrived.
TEST_F(VertexArrayTest, ClientDrawsReuseAGrowingBuffer) {
    BeginFrame();
    std::vector<unsigned char> data(16 * 200, 7);
    VertexArraySpec spec(20);
    spec.DrawArrays(*wrap, orm::kPrimTriangleList, 100, data.data());
    orm::GfxBuffer_c* buffer = spec.GetDynamicBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSize(), 1600u);
    spec.DrawArrays(*wrap, orm::kPrimTriangleList, 50, data.data());
    EXPECT_EQ(spec.GetDynamicBuffer(), buffer);
    EXPECT_EQ(CountOf("DrawIndexed 3 0 100 0"), 1u);
    EXPECT_EQ(CountOf("DrawIndexed 3 0 50 0"), 1u);
    // DrawArrays leaves no attributes enabled on the wrap once it returns.
    EXPECT_EQ(wrap->enabledAttributes, 0u);
    spec.DrawArrays(*wrap, orm::kPrimTriangleList, 150, data.data());
    EXPECT_EQ(spec.GetDynamicBuffer()->GetSize(), 2400u);
    EXPECT_EQ(static_cast<orm::NullBuffer_c*>(spec.GetDynamicBuffer())->GetBytes()[2399], 7);
}

// The first draw sizes the buffer for 4 vertices of 32 bytes, or 128 bytes. The second needs 3 of
// 40, or 120 bytes, so the buffer is large enough but the layout differs, and the dynamic array
// must switch to the new 40-byte declaration.
TEST_F(VertexArrayTest, ALayoutChangeRemakesTheDynamicArray) {
    BeginFrame();
    std::vector<unsigned char> data(48 * 4, 0);
    VertexArraySpec spec(28);  // 32 bytes: position and texture coordinate
    spec.DrawArrays(*wrap, orm::kPrimTriangleStrip, 4, data.data());
    orm::VertexArray_c* first = spec.GetDynamicArray();
    ASSERT_NE(first, nullptr);
    spec.SetupFormat(9, 32);  // adds texture coordinate 1: 40 bytes, fewer than the buffer holds
    spec.DrawArrays(*wrap, orm::kPrimTriangleStrip, 3, data.data());
    ASSERT_NE(spec.GetDynamicArray(), nullptr);
    EXPECT_EQ(spec.GetDynamicArray()->GetDeclaration(), spec.GetDeclaration());
    EXPECT_EQ(spec.GetDeclaration()->GetTotalSize(), 40u);
}

TEST_F(VertexArrayTest, DrawsWithNothingToDrawAreSkipped) {
    BeginFrame();
    unsigned char byte = 0;
    // A spec with no enabled attributes has nothing to draw.
    VertexArraySpec empty;
    empty.DrawArrays(*wrap, orm::kPrimTriangleList, 3, &byte);
    // 16 bytes x 2^28 vertices is 4 GiB: refused before anything is read or made.
    VertexArraySpec spec(20);
    spec.DrawArrays(*wrap, orm::kPrimTriangleList, 0x10000000u, &byte);
    EXPECT_EQ(spec.GetDynamicBuffer(), nullptr);
    // A null data pointer is skipped too; none of the three calls logs a draw or binds a vertex
    // array.
    spec.DrawArrays(*wrap, orm::kPrimTriangleList, 3, nullptr);
    EXPECT_EQ(CountOf("Draw"), 0u);
    EXPECT_EQ(CountOf("SetVertexArray"), 0u);
}

TEST_F(VertexArrayTest, BufferDrawsExpandLinesAndPointsByInstancing) {
    ASSERT_TRUE(CreateSharedDrawingResources());
    BeginFrame();
    common::StrongHandle<VramBufferRef0> buffer(new VramBufferRef0());
    // Usage 4 without initial data maps to device usage 3, as the UsageCodes cases also expect.
    ASSERT_TRUE(buffer->CreateDeviceBuffer(16 * 20, nullptr, 4));
    EXPECT_EQ(static_cast<orm::NullBuffer_c*>(buffer->GetBuffer())->GetUsage(), 3u);
    common::StrongHandle<VertexArraySpec> spec = GetStandardVertexArraySpec(20);

    VertexArrayBinding lines(spec.Get(), buffer.Get(), 0);
    lines.Draw(*wrap, orm::kPrimLineList, 6, 10);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "DrawIndexedInstanced 4 0 8 3 5");
    ASSERT_NE(lines.GetDeviceArray(), nullptr);
    EXPECT_EQ(lines.GetDeviceArray()->GetDeclaration()->GetStreamCount(), 2u);
    EXPECT_EQ(lines.GetDeviceArray()->GetDeclaration()->GetStride(0), 32u);

    VertexArrayBinding points(spec.Get(), buffer.Get(), 0);
    points.Draw(*wrap, orm::kPrimPoints, 3, 7);
    EXPECT_EQ(Log().back(), "DrawIndexedInstanced 4 0 4 3 7");

    VertexArrayBinding strip(spec.Get(), buffer.Get(), 0);
    strip.Draw(*wrap, orm::kPrimTriangleStrip, 2, 5);
    EXPECT_EQ(Log().back(), "DrawIndexed 4 2 5 0");
    // The array is built for the first draw's primitive and kept.
    orm::VertexArray_c* array = strip.GetDeviceArray();
    strip.Draw(*wrap, orm::kPrimLineList, 0, 4);
    EXPECT_EQ(strip.GetDeviceArray(), array);

    // Ranges past the buffer's 20 vertices are refused.
    const size_t before = Log().size();
    // Each of these ranges ends past vertex 20, so nothing is logged.
    strip.Draw(*wrap, orm::kPrimTriangleList, 18, 3);
    points.Draw(*wrap, orm::kPrimPoints, 0, 21);
    lines.Draw(*wrap, orm::kPrimLineList, 0, 42);
    EXPECT_EQ(Log().size(), before);
    // A range of exactly 20 vertices is accepted: 10 line instances starting at 0.
    lines.Draw(*wrap, orm::kPrimLineList, 0, 20);
    EXPECT_EQ(Log().back(), "DrawIndexedInstanced 4 0 8 0 10");

    // A copied binding shares the array and holds its objects.
    VertexArrayBinding copy;
    copy = lines;
    EXPECT_EQ(copy.GetDeviceArray(), lines.GetDeviceArray());
    // Five references: the test's handle, the three bindings and the copy. Assigning an empty
    // binding drops the copy's reference.
    EXPECT_EQ(buffer->GetRefCount(), 5);
    copy = VertexArrayBinding();
    EXPECT_EQ(buffer->GetRefCount(), 4);
    ReleaseSharedDrawingResources();
}

// Usage 1 gives 1 without data and 0 with it. Usage 2 and usage 0 give 0 in these cases.
TEST(VramBuffers, UsageCodes) {
    struct Case {
        int usage;
        bool data;
        u32 device;
    };
    const Case cases[] = {{1, false, 1}, {1, true, 0}, {4, false, 3}, {5, false, 4}, {7, true, 2}, {2, false, 0}, {0, true, 0}};
    for (const Case& c : cases) EXPECT_EQ(DeviceBufferUsage(c.usage, c.data), c.device) << c.usage;
}

}  // namespace
