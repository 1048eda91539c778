// Typed vertex arrays that scripts and the geometry builders fill vertex by
// vertex into staging memory, upload into a device vertex buffer in one copy
// and draw with any primitive, and the half-float colour conversion of the
// formats that store colours as half floats.
#pragma once
#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"
#include "lib/tyx/vram_buffer.h"
#include "lib/tyx/vram_manager.h"

class gmMachine;
class gmThread;
struct gmVariable;

namespace plexa2d {

// Four floats to four half floats: the mantissa truncated, values below the
// half range give a signed zero, above it a signed infinity, and NaN 0x7E00.
void FloatToHalf4(const f32 in[4], u16 out[4]);

namespace n_buffered_vertex_array_internal {

struct DATA_POSITION_4F_COLOR_4H {
    f32 position[4];
    u16 color[4];
};
static_assert(sizeof(DATA_POSITION_4F_COLOR_4H) == 24, "24-byte vertices");

}  // namespace n_buffered_vertex_array_internal

class NBufferedVertexArray : public common::StrongHandledObject<NBufferedVertexArray> {
public:
    // Vertex format codes of the presets.
    enum : i32 {
        kPosition4f = 2,
        kPosition4fColor4f = 17,
        kPosition4fColor4h = 18,
        kPosition3fColor4b = 20,
        kPosition4fTexcoord4f = 28,
        kPosition4fColor4fTexcoord4f = 35,
        kPosition4fColor4hTexcoord4f = 36,
    };
    // The most vertices one array holds, and the most staging memory (as much
    // again is reserved on the device): the capacity of a format is the
    // smaller of the two limits.
    static constexpr i32 kMaxCapacity = 1 << 24;
    static constexpr u64 kMaxStagingBytes = u64(256) << 20;
    static i32 MaxCapacity(i32 format);

    // The buffer count is accepted and not used: there is one buffer. The
    // staging memory starts zeroed (an upload sends all of it); the device
    // buffer holds capacity vertices. capacity is kept within
    // 0..MaxCapacity(format).
    NBufferedVertexArray(i32 bufferCount, i32 capacity, tyx::VramManager* manager, i32 format, i32 layoutMode,
                         i32 usage);
    ~NBufferedVertexArray() override;

    static constexpr u8 kBufferCount = 1;
    u8 bufferCount = kBufferCount;
    u8 currentBuffer = 0;
    u8 vertexSize = 0;
    i32 count = 0;
    i32 capacity = 0;
    common::StrongHandle<tyx::VramManager> vramManager;
    tyx::VertexArrayBinding buffers[kBufferCount];
    u8* cursor = nullptr;  // the staging memory while writing or reading
    u8* staging = nullptr;
    i32 format = 0;
    i32 usage = 0;
    i32 layoutMode = 0;
    f32 boundingBox[4] = {1e9f, 1e9f, -1e9f, -1e-9f};  // x, y, width, height
    // The staging memory (the device charges its buffer).
    common::NativeCharge charge;

    // The staging memory of vertex i.
    u8* Vertex(i32 i) const { return staging + size_t(vertexSize) * size_t(i); }
    i32 Room() const { return capacity - count; }
    // Appends one position + half colour vertex; false when the array is full
    // or its vertices are not 24 bytes.
    bool PushPosHalfCol(const f32 position[4], const f32 colour[4]);
    // Starts writing: count 0, cursor at the staging memory.
    void BeginWrite();
    // The whole staging memory into the current device buffer; cursor null.
    void Upload();
    // Ends writing: the bounding box of the vertices' x and y (first two
    // floats); with no vertices (1e9, 1e9, -2e9, -2e9). Uploads; cursor null.
    void UploadWithBounds();
    // Draws `count` vertices from `first` of buffer (current + bufferOffset)
    // with the thread's render state; a negative count draws to the last
    // written vertex. The range is cut at the capacity; an empty one draws
    // nothing.
    void Render(u32 primitive, i32 first, i32 count, i32 bufferOffset);
    // The sum of the device buffer sizes (as asked for: without a device
    // there are none).
    i32 BytesAllocated() const;
};

// A script value holding a new reference to the array; null for none.
gmVariable MakeNBufferedVertexArrayVariable(gmMachine* machine, NBufferedVertexArray* array);

// The script type "NBufferedVertexArray" (constructor K.NewNBufferedVertexArray).
void RegisterNBufferedVertexArrayBindings(gmMachine* machine);

}  // namespace plexa2d
