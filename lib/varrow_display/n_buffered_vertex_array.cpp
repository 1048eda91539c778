/*
 * Implements the vertex array declared in the header and its script binding. Vertices are written
 * into zeroed staging memory at Vertex(count), either by native callers (BeginWrite,
 * PushPosHalfCol, UploadWithBounds) or by scripts (Begin, PushBack, End). Upload copies the whole
 * staging block into the current device buffer, and Render draws a range of it. The cursor field
 * acts as the open flag: Begin, BeginRead and BeginWrite set it, Upload clears it, and At and
 * PushBack refuse to run while it is null. Script methods reach vertex fields through byte offsets
 * from LayoutOf, so only the five formats of kScriptFormats can be created, read or written from
 * script.
 */
#include "lib/varrow_display/n_buffered_vertex_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/std_string.h"
#include "engine/gfx/gfx_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "script/gmDoc.h"
#include "script/gmBind.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {

// Converts each float through its bit fields rather than by arithmetic. The exponent is rebiased
// from 127 to 15, a difference of 112, and the mantissa keeps its top 10 of 23 bits. For example,
// 1.0f is 0x3F800000 (exponent 127, mantissa 0), giving (127 - 112) << 10 = 0x3C00; 0.5f has
// exponent 126 and gives 0x3800.
void FloatToHalf4(const f32 in[4], u16 out[4]) {
    for (int i = 0; i < 4; ++i) {
        u32 bits;
        std::memcpy(&bits, &in[i], 4);
        const u16 sign = u16((bits >> 16) & 0x8000u);
        const u32 exponent = (bits >> 23) & 0xFFu;
        const u32 mantissa = bits & 0x7FFFFFu;
        // NaN loses its sign and payload here. Infinity (exponent 255, mantissa 0) falls to the
        // next branch since 255 >= 143. Exponent 143 is unbiased 16, past the half maximum of 15.
        // 112 and below is unbiased -15 or less, under the smallest half normal, and half
        // subnormals are never produced.
        if (exponent == 255 && mantissa != 0) out[i] = 0x7E00;
        else if (exponent >= 143) out[i] = u16(sign | 0x7C00u);
        else if (exponent <= 112) out[i] = sign;
        else out[i] = u16(sign | ((exponent - 112) << 10) | (mantissa >> 13));
    }
}

// Divides the staging limit by the vertex size and takes the lower of that and kMaxCapacity; a
// format of size 0 gets kMaxCapacity alone. For example, a 48-byte vertex gives 268435456 / 48 =
// 5592405 vertices, while a 16-byte vertex reaches exactly 16777216, the vertex cap.
i32 NBufferedVertexArray::MaxCapacity(i32 format) {
    const u64 size = u64(tyx::VertexFormatSize(format));
    return size == 0 ? kMaxCapacity : i32(std::min<u64>(u64(kMaxCapacity), kMaxStagingBytes / size));
}

// The first parameter is unnamed and dropped. capacity is clamped rather than rejected, so a
// native caller asking for too much silently gets MaxCapacity(format); the script constructor
// checks first and reports an error instead.
NBufferedVertexArray::NBufferedVertexArray(i32, i32 capacity_, tyx::VramManager* manager, i32 format_,
                                           i32 layoutMode_, i32 usage_)
    : vertexSize(u8(tyx::VertexFormatSize(format_))),
      capacity(std::clamp(capacity_, 0, MaxCapacity(format_))),
      vramManager(manager),
      format(format_),
      usage(usage_),
      layoutMode(layoutMode_) {
    // Zeroed: the whole staging memory is what an upload sends.
    staging = static_cast<u8*>(std::calloc(size_t(vertexSize) * size_t(capacity) + 1, 1));
    // Each binding gets a device buffer of the same byte size as the staging block, created with
    // no initial data and the format's standard spec. The staging request above adds one byte,
    // which keeps it nonzero when capacity is 0.
    for (tyx::VertexArrayBinding& b : buffers) {
        common::StrongHandle<tyx::VramBufferRef0> buffer(new tyx::VramBufferRef0());
        buffer->CreateDeviceBuffer(u32(vertexSize) * u32(capacity), nullptr, usage);
        b = tyx::VertexArrayBinding(tyx::GetStandardVertexArraySpec(format).Get(), buffer.Get(), 0);
        b.SetLayoutMode(layoutMode);
    }
    // Records vertexSize * capacity, the staging size without its extra byte.
    charge.Set(u64(vertexSize) * u64(capacity));
}

// Frees staging first, then resets each binding to a default one and releases the manager handle.
NBufferedVertexArray::~NBufferedVertexArray() {
    std::free(staging);
    for (tyx::VertexArrayBinding& b : buffers) b = tyx::VertexArrayBinding();
    vramManager.Release();
}

// Computed from the sizes requested at construction, not queried from the device. Because capacity
// is clamped so that vertexSize * capacity stays within kMaxStagingBytes, the product with one
// buffer fits an i32.
i32 NBufferedVertexArray::BytesAllocated() const { return i32(vertexSize) * capacity * i32(bufferCount); }

void NBufferedVertexArray::Upload() {
    // Cleared before any check, so the array counts as closed even when nothing is sent.
    cursor = nullptr;
    const tyx::VramBufferRef0* buffer = buffers[currentBuffer % bufferCount].GetBufferRef();
    orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext();
    // Sends capacity vertices, not count: bytes past the written vertices are whatever staging
    // holds, either zeros or vertices from an earlier fill.
    const u32 bytes = u32(vertexSize) * u32(capacity);
    // Returns without copying when there is no current device context, no device buffer, nothing
    // to send, or a device buffer smaller than the staging block.
    if (!dc || !buffer || !buffer->GetBuffer() || bytes == 0 || buffer->GetSize() < bytes) return;
    dc->UpdateBuffer(buffer->GetBuffer(), staging, 0, bytes);
}

void NBufferedVertexArray::Render(u32 primitive, i32 first, i32 n, i32 bufferOffset) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // Checked against capacity, not count, so vertices left in staging from an earlier fill can
    // still be drawn; a first at or past capacity draws nothing without an error.
    if (!wrap || first < 0 || first >= capacity) return;
    // A negative n means all written vertices from first. When first is at or past count, this
    // gives zero or less, and nothing is drawn.
    if (n < 0) n = count - first;
    n = std::min(n, capacity - first);
    if (n <= 0) return;
    // Adds bufferCount before the first modulo and again after it, so a negative offset still
    // yields 0..bufferCount-1. With three buffers, current 0 and offset -5: (3 + 0 - 5) % 3 = -2,
    // then (-2 + 3) % 3 = 1. With the single buffer here the index is always 0.
    const i32 index = ((i32(bufferCount) + i32(currentBuffer) + bufferOffset) % i32(bufferCount) + bufferCount) %
                      i32(bufferCount);
    buffers[index].Draw(*wrap, primitive, u32(first), u32(n));
}

bool NBufferedVertexArray::PushPosHalfCol(const f32 position[4], const f32 colour[4]) {
    // Checks only the vertex size, so any 24-byte format takes this layout. Unlike the script
    // PushBack, it does not require the cursor to be set.
    if (count >= capacity || vertexSize != sizeof(n_buffered_vertex_array_internal::DATA_POSITION_4F_COLOR_4H))
        return false;
    n_buffered_vertex_array_internal::DATA_POSITION_4F_COLOR_4H v;
    std::memcpy(v.position, position, sizeof(v.position));
    // Colour is stored with FloatToHalf4's truncation, so 0.5 becomes 0x3800 and any channel of
    // 65536 or more becomes infinity.
    FloatToHalf4(colour, v.color);
    std::memcpy(Vertex(count), &v, sizeof(v));
    ++count;
    return true;
}

void NBufferedVertexArray::BeginWrite() {
    // Moves to the next buffer (with one buffer it stays at 0) and starts empty; staging keeps its
    // old bytes until they are overwritten.
    if (bufferCount > 0) currentBuffer = u8((currentBuffer + 1) % bufferCount);
    count = 0;
    cursor = staging;
}

void NBufferedVertexArray::UploadWithBounds() {
    cursor = staging;
    // Starts from inverted extremes so the first vertex sets all four; with no vertices, width and
    // height come out as -2e9.
    f32 minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (i32 i = 0; i < count; ++i) {
        f32 xy[2];
        // Takes x and y from the first eight bytes of each vertex.
        std::memcpy(xy, Vertex(i), sizeof(xy));
        minX = xy[0] < minX ? xy[0] : minX;
        minY = xy[1] < minY ? xy[1] : minY;
        maxX = xy[0] > maxX ? xy[0] : maxX;
        maxY = xy[1] > maxY ? xy[1] : maxY;
    }
    // Upload clears the cursor set above, so the array is closed once this returns.
    Upload();
    boundingBox[0] = minX;
    boundingBox[1] = minY;
    // Stored as origin and extent: x in 2..5 and y in 1..4 give (2, 1, 3, 3).
    boundingBox[2] = maxX - minX;
    boundingBox[3] = maxY - minY;
}

// Wraps the array in a script user object; when wrapping yields nothing, a default variable is
// returned.
gmVariable MakeNBufferedVertexArrayVariable(gmMachine* machine, NBufferedVertexArray* array) {
    gmUserObject* u = StrongWrapper<NBufferedVertexArray>::Wrap(machine, array);
    return u ? gmVariable::Object(u->m_userType, reinterpret_cast<gmObject*>(u)) : gmVariable();
}

namespace {

// Pairs a script format name with its format code.
struct FormatName {
    const char* name;
    i32 code;
};
// Compared in this order.
const FormatName kScriptFormats[] = {
    {"POSITION_4F", NBufferedVertexArray::kPosition4f},
    {"POSITION_4F_COLOR_4F", NBufferedVertexArray::kPosition4fColor4f},
    {"POSITION_4F_COLOR_4H", NBufferedVertexArray::kPosition4fColor4h},
    {"POSITION_4F_COLOR_4F_TEXCOORD0_4F", NBufferedVertexArray::kPosition4fColor4fTexcoord4f},
    {"POSITION_4F_COLOR_4H_TEXCOORD0_4F", NBufferedVertexArray::kPosition4fColor4hTexcoord4f},
};

// Where a format keeps its colour and texture coordinate (-1: none), and
// whether the colour is half floats.
struct Layout {
    // Byte offsets within a vertex: -1 means the format lacks the field, and -2 (from LayoutOf)
    // means scripts may not touch the format at all.
    i32 colour = -1, texcoord = -1;
    bool halfColour = false;
};
// Position always takes the first 16 bytes and colour follows at 16. The texture coordinate comes
// after 16 bytes of float colour (offset 32) or 8 bytes of half colour (offset 24).
Layout LayoutOf(i32 format) {
    switch (format) {
        case NBufferedVertexArray::kPosition4f: return {};
        case NBufferedVertexArray::kPosition4fColor4f: return {16, -1, false};
        case NBufferedVertexArray::kPosition4fColor4h: return {16, -1, true};
        case NBufferedVertexArray::kPosition4fColor4fTexcoord4f: return {16, 32, false};
        case NBufferedVertexArray::kPosition4fColor4hTexcoord4f: return {16, 24, true};
        default: return {-2, -2, false};  // not written or read from script
    }
}

// Arguments are positional: 0 buffers, 1 format name, 2 capacity, 3 manager. The format name must
// match an entry of kScriptFormats exactly, since strcmp is case-sensitive.
int gmNewNBufferedVertexArray(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewNBufferedVertexArray( buffers, format, capacity, vram_manager )"));
    const char* name = nullptr;
    i32 capacity = 0;
    tyx::VramManager* manager = nullptr;
    if (!args.String(1, "format", name) || !args.Int(2, "capacity", capacity) ||
        !args.Object(3, "vram_manager", manager, true))
        return GM_EXCEPTION;
    i32 format = -1;
    // Linear search; the first exact match wins.
    for (const FormatName& f : kScriptFormats)
        if (std::strcmp(f.name, name) == 0) {
            format = f.code;
            break;
        }
    if (format < 0) {
        thread->LogFormat("Invalid format:%s", orm::ShownInLine(name).c_str());
        return GM_EXCEPTION;
    }
    // Checked before anything is reserved: staging and device memory of at
    // most kMaxStagingBytes each.
    const i32 most = NBufferedVertexArray::MaxCapacity(format);
    // Rejected here instead of relying on the constructor's clamp, so a script learns its capacity
    // was too large. The message's megabyte figure is kMaxStagingBytes >> 20, that is 256.
    if (capacity < 0 || capacity > most)
        return args.Error("capacity %d outside 0..%d (at most %d MB of vertices of %s)", capacity, most,
                          i32(NBufferedVertexArray::kMaxStagingBytes >> 20), name);
    common::StrongHandle<NBufferedVertexArray> array(
        new NBufferedVertexArray(args.Arg(0).m_int, capacity, manager, format, 0, 7));
    StrongWrapper<NBufferedVertexArray>::Push(thread, array.Get());
    return GM_OK;
}

// Every method below starts by binding its arguments and fetching the array it was called on,
// returning GM_EXCEPTION before the body runs when Self yields null.
#define ARRAY_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    auto* self = args.Self<NBufferedVertexArray>();   \
    if (!self) return GM_EXCEPTION

int gmNBufferedVertexArrayBegin(gmThread* thread) {
    ARRAY_CALL("Begin( [reset] )");
    self->currentBuffer = u8((self->currentBuffer + 1) % self->bufferCount);
    const gmVariable reset = args.Arg(0);
    // Only an int other than 1 keeps the vertices, so Begin(0) appends after the existing count; a
    // missing argument or any non-int resets.
    if (!reset.IsInt() || reset.m_int == 1) self->count = 0;
    // Setting the cursor is what opens the array for PushBack and At.
    self->cursor = self->staging;
    return GM_OK;
}

int gmNBufferedVertexArrayEnd(gmThread* thread) {
    ARRAY_CALL("End()");
    // Upload clears the cursor, so PushBack and At fail until the next Begin or BeginRead.
    self->Upload();
    return GM_OK;
}

int gmNBufferedVertexArrayBeginRead(gmThread* thread) {
    ARRAY_CALL("BeginRead()");
    // Opens for reading without touching count or the current buffer.
    self->cursor = self->staging;
    return GM_OK;
}

int gmNBufferedVertexArrayClear(gmThread* thread) {
    ARRAY_CALL("Clear()");
    // Only the count is reset. The staging bytes stay, and since Upload sends the whole staging
    // block, an End after Clear still uploads them.
    self->count = 0;
    return GM_OK;
}

int gmNBufferedVertexArraySize(gmThread* thread) {
    ARRAY_CALL("Size()");
    thread->PushInt(self->count);
    return GM_OK;
}

int gmNBufferedVertexArrayFormatSize(gmThread* thread) {
    ARRAY_CALL("FormatSize()");
    // vertexSize is the u8 taken from the format's size at construction.
    thread->PushInt(self->vertexSize);
    return GM_OK;
}

int gmNBufferedVertexArrayBytesAllocated(gmThread* thread) {
    ARRAY_CALL("BytesAllocated()");
    thread->PushInt(self->BytesAllocated());
    return GM_OK;
}

// Pushes a new vector4 made from the four floats as the call's return value.
void PushVector4(gmThread* thread, const f32 v[4]) {
    gmUserObject* u = NewVector4ObjectOnThread(thread, v[0], v[1], v[2], v[3]);
    thread->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(u)));
}

int gmNBufferedVertexArrayAt(gmThread* thread) {
    ARRAY_CALL("At( index )");
    i32 index = 0;
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    const Layout layout = LayoutOf(self->format);
    // The format check comes before the open check, so an unreadable format is reported first.
    if (layout.colour == -2) return args.Error("At is not available for vertex format %d", self->format);
    if (!self->cursor) return args.Error("At without Begin or BeginRead");
    // Bounded by count, not capacity: only written vertices can be read.
    if (index < 0 || index >= self->count)
        return args.Error("vertex index %d outside the %d vertices", index, self->count);
    const u8* v = self->Vertex(index);
    gmMachine* machine = thread->GetMachine();
    gmTableObject* table = machine->NewTable();
    thread->PushTable(table);  // kept reachable while the vectors are made
    f32 c[4];
    // c is reused for each field: position first, then colour, then texture coordinate, each
    // copied in just before set runs.
    std::memcpy(c, v, 16);
    auto set = [&](const char* key) {
        gmUserObject* u = NewVector4ObjectOnThread(thread, c[0], c[1], c[2], c[3]);
        table->SetByName(machine, key, gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(u)));
    };
    set("pos");
    if (layout.colour >= 0) {
        if (layout.halfColour) {
            u16 h[4];
            std::memcpy(h, v + layout.colour, 8);
            // Half colours are widened back to floats, so a colour written through PushBack reads
            // back truncated toward zero, for example 0.3 returns slightly below 0.3.
            tyx::HalfVec4ToFloat4(h, c);
        } else {
            std::memcpy(c, v + layout.colour, 16);
        }
        set("col");
    }
    if (layout.texcoord >= 0) {
        std::memcpy(c, v + layout.texcoord, 16);
        set("tex");
    }
    return GM_OK;
}

// A vector4 argument, or the parameter error.
bool Vector4Arg(const gmBindArgs& args, int i, const char* name, f32 out[4]) {
    // gmGetVector4 fills out on success; on failure the error is reported, and false tells the
    // caller to return GM_EXCEPTION.
    if (gmGetVector4(args.Arg(i), out)) return true;
    args.Error("Expecting param %d (%s) as vector4", i, name);
    return false;
}

int gmNBufferedVertexArrayPushBack(gmThread* thread) {
    ARRAY_CALL("PushBack( pos, [col], [tex] )");
    // All argument checks run before the open and full checks, so a bad value is reported even on
    // a closed or full array.
    const Layout layout = LayoutOf(self->format);
    if (layout.colour == -2) return args.Error("PushBack is not available for vertex format %d", self->format);
    // position starts zeroed so a vector3 argument leaves w at 0. colour and texcoord are only
    // read when the layout has them.
    f32 position[4] = {0, 0, 0, 0}, colour[4], texcoord[4];
    const gmVariable p = args.Arg(0);
    if (p.m_type == GM_VEC3) {
        p.GetVector(position[0], position[1], position[2]);
    } else if (!gmGetVector4(p, position)) {
        thread->LogFormat("expecting param %d (%s) as vector3 or vector4", 0, "_Pos");
        return GM_EXCEPTION;
    }
    if (layout.colour >= 0 && !Vector4Arg(args, 1, "_Col", colour)) return GM_EXCEPTION;
    if (layout.texcoord >= 0 && !Vector4Arg(args, 2, "_Tex", texcoord)) return GM_EXCEPTION;
    if (!self->cursor) return args.Error("PushBack without Begin");
    // A full array is an error, not a silent drop.
    if (self->count >= self->capacity) return args.Error("the array is full (%d vertices)", self->capacity);
    u8* v = self->Vertex(self->count);
    std::memcpy(v, position, 16);
    if (layout.colour >= 0) {
        if (layout.halfColour) {
            u16 h[4];
            // Each channel is truncated to a half, and 65536 or more turns into infinity.
            FloatToHalf4(colour, h);
            std::memcpy(v + layout.colour, h, 8);
        } else {
            std::memcpy(v + layout.colour, colour, 16);
        }
    }
    if (layout.texcoord >= 0) std::memcpy(v + layout.texcoord, texcoord, 16);
    // count advances only after every field is written, so a failure above leaves the array
    // unchanged.
    ++self->count;
    return GM_OK;
}

int gmNBufferedVertexArrayGetBoundingBox(gmThread* thread) {
    ARRAY_CALL("GetBoundingBox()");
    // Returned as stored. None of the script methods here recomputes it, so it keeps its initial
    // value until a native UploadWithBounds runs.
    PushVector4(thread, self->boundingBox);
    return GM_OK;
}

// kPrimitive is fixed per binding and passed to Render unchanged. A negative count is forwarded,
// which draws every written vertex from first.
template <u32 kPrimitive>
int gmNBufferedVertexArrayRender(gmThread* thread) {
    ARRAY_CALL("Render( first, count )");
    i32 first = 0, count = 0;
    if (!args.Int(0, "first", first) || !args.Int(1, "count", count)) return GM_EXCEPTION;
    // A negative first is an error here, whereas Render itself silently draws nothing for a first
    // at or past capacity.
    if (first < 0) return args.Error("first vertex %d is negative", first);
    self->Render(kPrimitive, first, count, 0);
    return GM_OK;
}

#undef ARRAY_CALL

// Binds the script method name to the function with the same suffix.
#define ARRAY_METHOD(name) GM_BIND_METHOD_RECORD(#name, gmNBufferedVertexArray##name)

// EndRead shares End's function and so uploads the vertices too.
const gmBindingRecord kRecords[] = {
    ARRAY_METHOD(Begin),       ARRAY_METHOD(End),   ARRAY_METHOD(BeginRead),
    GM_BIND_METHOD_RECORD("EndRead", gmNBufferedVertexArrayEnd),
    ARRAY_METHOD(Clear),       ARRAY_METHOD(Size),  ARRAY_METHOD(FormatSize),
    ARRAY_METHOD(BytesAllocated), ARRAY_METHOD(At), ARRAY_METHOD(PushBack),
    ARRAY_METHOD(GetBoundingBox),
    // The back end has no quad strips, line loops or polygons: points, line
    // lists and triangle strips are drawn in their place.
    GM_BIND_METHOD_RECORD("RenderPoints", gmNBufferedVertexArrayRender<0>),
    GM_BIND_METHOD_RECORD("RenderQuadStrip", gmNBufferedVertexArrayRender<0>),
    GM_BIND_METHOD_RECORD("RenderLines", gmNBufferedVertexArrayRender<1>),
    GM_BIND_METHOD_RECORD("RenderLineLoop", gmNBufferedVertexArrayRender<1>),
    GM_BIND_METHOD_RECORD("RenderLineStrip", gmNBufferedVertexArrayRender<2>),
    GM_BIND_METHOD_RECORD("RenderTriangles", gmNBufferedVertexArrayRender<3>),
    GM_BIND_METHOD_RECORD("RenderTriangleStrip", gmNBufferedVertexArrayRender<4>),
    GM_BIND_METHOD_RECORD("RenderPolygon", gmNBufferedVertexArrayRender<4>),
    GM_BIND_METHOD_RECORD("RenderTriangleFan", gmNBufferedVertexArrayRender<5>),
    GM_BIND_METHOD_RECORD("RenderQuads", gmNBufferedVertexArrayRender<6>),
};
#undef ARRAY_METHOD

// The vertex array type, registered with the records above under the K table. The record count is
// derived from the array, so records can be added without updating it.
const gmBindingClass kClass = {"NBufferedVertexArray", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

GM_DOC_TYPE_PAGE("NBufferedVertexArray", "geometry",
                 "A typed vertex array filled vertex by vertex (between `Begin` and `End`), uploaded to the device "
                 "in one copy and drawn with any primitive, directly or through buffered vertices.",
                 "Made by `K.NewNBufferedVertexArray( buffers, format, capacity, vram_manager )` or by a Collada "
                 "import; it goes when the last value or bank holding it is gone.",
                 "geometry-and-effects.md");

// Builds one doc row for a Render binding, splicing what into the description by string literal
// concatenation.
#define NBVA_RENDER_ROW(name, what)                                                                               \
    {name, "first: int -- first vertex, from 0; count: int -- vertices, negative for all from first", "nothing",  \
     "Draws the uploaded vertices " what " with the current matrices, programs and render state; a count of 0 "    \
     "draws nothing. A negative first vertex or a value of another kind is an error and the call fails."}

// One row per bound name, in the same order as kRecords.
const gmDocRow kNBufferedVertexArrayDocs[] = {
    {"Begin", "reset: int = 1 -- 1 (or anything but an int) starts empty, another int keeps the vertices", "nothing",
     "Opens the array for writing with `PushBack` (and reading with `At`)."},
    {"End", "", "nothing", "Uploads the array's vertices to the device and closes it."},
    {"BeginRead", "", "nothing", "Opens the array for reading with `At`, keeping its vertices."},
    {"EndRead", "", "nothing", "Closes the array, uploading its vertices as `End` does."},
    {"Clear", "", "nothing", "Forgets the array's vertices (the upload stays until the next `End`)."},
    {"Size", "", "int", "The number of vertices written."},
    {"FormatSize", "", "int -- bytes", "The size of one vertex of the array's format."},
    {"BytesAllocated", "", "int -- bytes", "The device memory the array holds."},
    {"At", "index: int -- vertex, from 0",
     "table -- fields pos, and col and tex when the format has them, each a vector4",
     "One written vertex. Calling it outside `Begin`/`BeginRead`, an index outside the vertices, a format scripts "
     "cannot read or a value of another kind is an error and the call fails."},
    {"PushBack",
     "_Pos: vector or vector4 -- position (w 0 for a vector); _Col: vector4 = none -- 0-1 colour, required when "
     "the format has colour; _Tex: vector4 = none -- texture coordinate, required when the format has one",
     "nothing",
     "Appends a vertex. Calling it outside `Begin`, on a full array, on a format scripts cannot write, or with a "
     "value of another kind is an error and the call fails."},
    {"GetBoundingBox", "", "vector4 -- (x, y, width, height) of the positions",
     "The box around the vertices, as the last upload with bounds (a Collada import) found it."},
    NBVA_RENDER_ROW("RenderPoints", "as points"),
    NBVA_RENDER_ROW("RenderQuadStrip", "as points (there are no quad strips)"),
    NBVA_RENDER_ROW("RenderLines", "as a line list (pairs of vertices)"),
    NBVA_RENDER_ROW("RenderLineLoop", "as a line list (there are no line loops)"),
    NBVA_RENDER_ROW("RenderLineStrip", "as a line strip"),
    NBVA_RENDER_ROW("RenderTriangles", "as a triangle list"),
    NBVA_RENDER_ROW("RenderTriangleStrip", "as a triangle strip"),
    NBVA_RENDER_ROW("RenderPolygon", "as a triangle strip (there are no polygons)"),
    NBVA_RENDER_ROW("RenderTriangleFan", "as a triangle fan"),
    NBVA_RENDER_ROW("RenderQuads", "as a quad list (four vertices a quad)"),
};
GM_DOC_TYPE("NBufferedVertexArray", kNBufferedVertexArrayDocs);

// Documents the constructor in the K table.
const gmDocRow kNBufferedVertexArrayFunctionDocs[] = {
    {"NewNBufferedVertexArray",
     "buffers: int (ignored) -- one buffer is always used; format: string -- POSITION_4F, POSITION_4F_COLOR_4F, "
     "POSITION_4F_COLOR_4H, POSITION_4F_COLOR_4F_TEXCOORD0_4F or POSITION_4F_COLOR_4H_TEXCOORD0_4F (4F four "
     "floats, 4H four half floats); capacity: int -- most vertices; vram_manager: VramManager or null -- the video-memory manager to allocate from, or null",
     "NBufferedVertexArray",
     "Makes an empty vertex array. An unknown format logs \"Invalid format:\" with the name and fails; a capacity "
     "beyond the memory limit for the format, or a value of another kind, is an error and the call fails."},
};
GM_DOC_TABLE("K", kNBufferedVertexArrayFunctionDocs);

}  // namespace

// Registers the class with gmNewNBufferedVertexArray as its constructor.
void RegisterNBufferedVertexArrayBindings(gmMachine* machine) {
    StrongWrapper<NBufferedVertexArray>::Register(machine, kClass, &gmNewNBufferedVertexArray);
}

}  // namespace plexa2d
