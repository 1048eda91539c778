/*
 * Turns a Collada model into script data. GetObjects reads its options and has ColladaImporter
 * load the file. It then builds one table per node, and for meshes packs the triangle list and the
 * silhouette edges into NBufferedVertexArray objects through the two builders. Each builder picks
 * a vertex format from its textured, palettized and storeCenter switches, creates an array sized
 * for every vertex, appends packed vertex structs in order and leaves the array open.
 * ArrayVariable then uploads it before wrapping it for the script. Array positions scale x and y
 * and keep z, while node placements are scaled on all three axes by a diagonal matrix.
 */
#include "lib/varrow_display/collada_bind.h"

#include <cmath>
#include <cstring>

#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmPath.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"

namespace plexa2d {

// The red component picks a palette entry: 0.2 gives trunc(5.1 - 0.5) = 4 and 1.0 gives 25. There
// is no clamping, so red outside 0..1 gives an index outside 0..25 (1.1 gives 27).
f32 PaletteIndex(f32 red) { return std::trunc(red * 25.5f - 0.5f); }

namespace {

u8 ColourByte(f32 c) { return u8(std::trunc((c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c) * 255.0f)); }

// One vertex of each format the builders write.
struct Pos3Col4b {
    f32 position[3];
    u8 colour[4];
};
struct Pos4Tex4 {
    f32 position[4];
    f32 texcoord[4];
};
struct Pos4Col4hTex4 {
    f32 position[4];
    u16 colour[4];
    f32 texcoord[4];
};
// Append copies these structs byte for byte into vertex slots, so no padding may enter them: 12+4,
// 16+16 and 16+8+16 bytes.
static_assert(sizeof(Pos3Col4b) == 16 && sizeof(Pos4Tex4) == 32 && sizeof(Pos4Col4hTex4) == 40, "packed vertices");

template <class V>
void Append(NBufferedVertexArray& array, const V& v) {
    // Writes at the current count and then advances it; NewArray sized the array for every vertex
    // a builder appends.
    std::memcpy(array.Vertex(array.count), &v, sizeof(v));
    ++array.count;
}

// x and y take the per-axis scale, z is kept as given, and the colour becomes clamped bytes.
Pos3Col4b Coloured(const math::v4& p, const math::v4& c, const f32 scale[4]) {
    return {{p.x * scale[0], p.y * scale[1], p.z}, {ColourByte(c.x), ColourByte(c.y), ColourByte(c.z), ColourByte(c.w)}};
}

struct Position4 {
    f32 v[4];
};
// The w slot carries the palette index of the red component in place of the position's own w.
Position4 Palettized(const math::v4& p, f32 red, const f32 scale[4]) {
    return {{p.x * scale[0], p.y * scale[1], p.z, PaletteIndex(red)}};
}

common::StrongHandle<NBufferedVertexArray> NewArray(tyx::VramManager* vram, i32 bufferCount, size_t vertices,
                                                    i32 format, i32 layoutMode) {
    // Zero vertices, as from an empty triangle or edge list, or more than the format holds, give a
    // null handle that the builders pass on.
    if (vertices == 0 || vertices > size_t(NBufferedVertexArray::MaxCapacity(format))) return nullptr;
    common::StrongHandle<NBufferedVertexArray> array(
        new NBufferedVertexArray(bufferCount, i32(vertices), vram, format, layoutMode, 1));
    // Opened for writing here so the builders can append directly; the upload happens later in
    // ArrayVariable.
    array->BeginWrite();
    return array;
}

// Each of the four components, w included, must lie within 0.001 of the other.
bool Near(const math::v4& a, const math::v4& b) {
    return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f && std::fabs(a.z - b.z) <= 0.001f &&
           std::fabs(a.w - b.w) <= 0.001f;
}

// The same segment run the other way, with its colour kept.
SilhouetteEdge Reversed(const SilhouetteEdge& e) { return {e.end, e.start, e.color}; }

// Removing from the working list moves its last edge into the gap.
SilhouetteEdge Take(std::vector<SilhouetteEdge>& list, size_t i) {
    const SilhouetteEdge e = list[i];
    // Order is not kept, which is why Chain rescans from the start after each removal.
    list[i] = list.back();
    list.pop_back();
    return e;
}

// The outlines as chains: each starts at the highest remaining edge (leftmost
// among equally high ones), oriented to run from its upper left point, and
// goes on through the edges that continue it.
std::vector<SilhouetteEdge> Chain(std::vector<SilhouetteEdge> work) {
    std::vector<SilhouetteEdge> out;
    out.reserve(work.size());
    while (!work.empty()) {
        size_t best = 0;
        // The edge whose smaller y is largest wins, and among ties within 0.001 the one whose
        // smaller x is least.
        const auto lowerY = [](const SilhouetteEdge& e) { return std::fmin(e.start.y, e.end.y); };
        const auto lowerX = [](const SilhouetteEdge& e) { return std::fmin(e.start.x, e.end.x); };
        for (size_t i = 1; i < work.size(); ++i) {
            const f32 y = lowerY(work[i]), bestY = lowerY(work[best]);
            if (y > bestY || (std::fabs(y - bestY) < 0.001f && lowerX(work[i]) < lowerX(work[best]))) best = i;
        }
        SilhouetteEdge start = Take(work, best);
        // Oriented so start is the higher point, or on a level edge the left one: an edge from
        // (0,0) to (2,3) is reversed to run from (2,3) to (0,0).
        if (start.end.y > start.start.y || (std::fabs(start.end.y - start.start.y) < 0.001f && start.end.x < start.start.x))
            start = Reversed(start);
        out.push_back(start);
        math::v4 end = start.end;
        // Keeps scanning until no remaining edge touches the chain's open end. Each hit is turned
        // to begin at that end, and the scan restarts because Take reorders the list.
        for (bool extended = true; extended && !work.empty();) {
            extended = false;
            for (size_t i = 0; i < work.size(); ++i) {
                if (Near(work[i].start, end)) {
                    out.push_back(Take(work, i));
                } else if (Near(work[i].end, end)) {
                    out.push_back(Reversed(Take(work, i)));
                } else {
                    continue;
                }
                end = out.back().end;
                extended = true;
                break;
            }
        }
    }
    return out;
}

}  // namespace

common::StrongHandle<NBufferedVertexArray> BuildMeshVertexArray(tyx::VramManager* vram, i32 bufferCount,
                                                                 const std::vector<ColladaTriangle>& triangles,
                                                                 bool textured, bool palettized, const f32 scale[4],
                                                                 bool ignoreTexture) {
    // ignoreTexture drops the texture coordinates even of a textured mesh, so the mesh falls to
    // one of the two untextured formats.
    const bool withTexture = textured && !ignoreTexture;
    const i32 format = withTexture ? (palettized ? NBufferedVertexArray::kPosition4fTexcoord4f
                                                 : NBufferedVertexArray::kPosition4fColor4hTexcoord4f)
                                   : (palettized ? NBufferedVertexArray::kPosition4f
                                                 : NBufferedVertexArray::kPosition3fColor4b);
    // Three vertices per triangle; the layout argument 3 is the header's layout 3.
    common::StrongHandle<NBufferedVertexArray> array = NewArray(vram, bufferCount, triangles.size() * 3, format, 3);
    if (!array) return nullptr;
    for (const ColladaTriangle& triangle : triangles) {
        for (const ColladaVertex& v : triangle.v) {
            const math::v4& p = v.position;
            const math::v4& t = v.texcoord;
            if (withTexture && palettized) {
                const Position4 q = Palettized(p, v.color.x, scale);
                Append(*array, Pos4Tex4{{q.v[0], q.v[1], q.v[2], q.v[3]}, {t.x, t.y, t.z, t.w}});
            } else if (withTexture) {
                // Only this format keeps w, scaled by scale[3], and it stores the colour as four
                // half floats.
                Pos4Col4hTex4 out{{p.x * scale[0], p.y * scale[1], p.z, p.w * scale[3]}, {}, {t.x, t.y, t.z, t.w}};
                const f32 colour[4] = {v.color.x, v.color.y, v.color.z, v.color.w};
                FloatToHalf4(colour, out.colour);
                Append(*array, out);
            } else if (palettized) {
                Append(*array, Palettized(p, v.color.x, scale));
            } else {
                Append(*array, Coloured(p, v.color, scale));
            }
        }
    }
    return array;
}

common::StrongHandle<NBufferedVertexArray> BuildSilhouetteVertexArray(tyx::VramManager* vram, i32 bufferCount,
                                                                       const std::vector<SilhouetteEdge>& edges,
                                                                       bool palettized, bool storeCenter,
                                                                       const f32 scale[4]) {
    // Unpalettized edges use byte colours. Palettized ones put the palette index in w, and
    // storeCenter adds a texture coordinate on top of that.
    const i32 format = !palettized   ? NBufferedVertexArray::kPosition3fColor4b
                       : storeCenter ? NBufferedVertexArray::kPosition4fTexcoord4f
                                     : NBufferedVertexArray::kPosition4f;
    // Two vertices per edge, as a line list.
    common::StrongHandle<NBufferedVertexArray> array = NewArray(vram, bufferCount, edges.size() * 2, format, 1);
    if (!array) return nullptr;
    if (!palettized) {
        for (const SilhouetteEdge& e : edges) {
            Append(*array, Coloured(e.start, e.color, scale));
            Append(*array, Coloured(e.end, e.color, scale));
        }
    } else if (!storeCenter) {
        for (const SilhouetteEdge& e : edges) {
            Append(*array, Palettized(e.start, e.color.x, scale));
            Append(*array, Palettized(e.end, e.color.x, scale));
        }
    } else {
        // Chaining reorders and reorients the edges, so that consecutive lines share their
        // endpoints and j counts positions along the whole sequence.
        const std::vector<SilhouetteEdge> chained = Chain(edges);
        for (size_t j = 0; j < chained.size(); ++j) {
            const math::v4 &a = chained[j].start, &b = chained[j].end;
            // The midpoint is taken after scaling: a.x 0 and b.x 4 with scale 2 give mx 4. The
            // third slot holds -j at the start vertex and j + 1 at the end, so j 2 stores -2 and
            // 3.
            const f32 mx = (a.x * scale[0] + b.x * scale[0]) / 2, my = (a.y * scale[1] + b.y * scale[1]) / 2;
            const f32 mw = (a.w * scale[3] + b.w * scale[3]) / 2;
            const Position4 p = Palettized(a, chained[j].color.x, scale), q = Palettized(b, chained[j].color.x, scale);
            Append(*array, Pos4Tex4{{p.v[0], p.v[1], p.v[2], p.v[3]}, {mx, my, -f32(j), mw}});
            Append(*array, Pos4Tex4{{q.v[0], q.v[1], q.v[2], q.v[3]}, {mx, my, f32(j) + 1, mw}});
        }
    }
    return array;
}

namespace {

struct Options {
    // Only the long form sets bufferCount; the table form keeps 1.
    i32 bufferCount = 1;
    tyx::VramManager* vram = nullptr;
    bool palettized = false;
    // Three axis factors; GetObjects hands them to the builders with a fourth factor of 1.
    f32 scale[3] = {1, 1, 1};
    // make2d, back_to_front, freeze and z_step go to the importer's triangle extraction.
    ColladaImporter::Args importer;
    bool ignoreTexture = false;
    bool storeCenter = false;
};

// "num_buffer" is accepted and has no effect, so it is not read.
ScriptKey g_vramKey("vram"), g_palettizedKey("palettized"), g_scaleKey("scale"),
    g_make2dKey("make2d"), g_backToFrontKey("back_to_front"), g_freezeKey("freeze"), g_zStepKey("z_step"),
    g_ignoreTextureKey("ignore_texture"), g_storeCenterKey("store_center");

// A flag of the options table: absent keeps the default; otherwise true when
// not 0.
void ReadFlag(gmMachine* m, gmTableObject* table, ScriptKey& key, bool& out) {
    const gmVariable v = table->Get(key.GetString(m));
    if (v.IsNull()) return;
    // A value of any other type, such as a string or a table, counts as true.
    out = v.IsInt() ? v.m_int != 0 : v.IsFloat() ? v.m_float != 0.0f : true;
}

tyx::VramManager* Manager(gmMachine* m, const gmVariable& v) { return StrongWrapper<tyx::VramManager>::FromVariable(m, v); }

bool ReadOptions(const gmBindArgs& args, Options& o) {
    gmMachine* m = args.Machine();
    // Exactly two arguments select the table form; any other count is read positionally.
    if (args.Count() == 2) {
        const gmVariable second = args.Arg(1);
        if (second.IsNull()) {
            args.Error("Collada.GetObjects needs a VramManager: the options table is null");
            return false;
        }
        gmTableObject* table = second.GetTableObjectSafe();
        if (!table) {
            args.Error("expecting param 1 (options) as table or null");
            return false;
        }
        // Whatever Manager returns is checked for null further down, in the check both forms
        // share.
        o.vram = Manager(m, table->Get(g_vramKey.GetString(m)));
        ReadFlag(m, table, g_palettizedKey, o.palettized);
        const gmVariable scale = table->Get(g_scaleKey.GetString(m));
        // A scale that is not a three-component vector leaves (1, 1, 1).
        if (scale.m_type == GM_VEC3) scale.GetVector(o.scale[0], o.scale[1], o.scale[2]);
        ReadFlag(m, table, g_make2dKey, o.importer.make2d);
        ReadFlag(m, table, g_backToFrontKey, o.importer.back_to_front);
        ReadFlag(m, table, g_freezeKey, o.importer.freeze);
        const gmVariable zStep = table->Get(g_zStepKey.GetString(m));
        // z_step accepts a float or an int; any other type keeps the importer's default.
        if (zStep.IsFloat()) o.importer.z_step = zStep.m_float;
        else if (zStep.IsInt()) o.importer.z_step = f32(zStep.m_int);
        ReadFlag(m, table, g_ignoreTextureKey, o.ignoreTexture);
        ReadFlag(m, table, g_storeCenterKey, o.storeCenter);
    } else {
        const gmVariable count = args.Arg(1), palettized = args.Arg(3), scale = args.Arg(4), flags = args.Arg(5);
        // A count that is not an integer falls back to one buffer.
        o.bufferCount = count.IsInt() ? count.m_int : 1;
        o.vram = Manager(m, args.Arg(2));
        o.palettized = palettized.IsInt() ? palettized.m_int != 0 : palettized.IsFloat() ? palettized.m_float != 0 : false;
        if (scale.m_type == GM_VEC3) scale.GetVector(o.scale[0], o.scale[1], o.scale[2]);
        // Flags need a sixth argument of integer type. Bit 1 ignores textures, 2 orders back to
        // front, 4 freezes and 8 stores centres, so 9 sets ignoreTexture and storeCenter.
        if (args.Count() > 5 && flags.IsInt()) {
            o.ignoreTexture = (flags.m_int & 1) != 0;
            o.importer.back_to_front = (flags.m_int & 2) != 0;
            o.importer.freeze = (flags.m_int & 4) != 0;
            o.storeCenter = (flags.m_int & 8) != 0;
        }
    }
    if (!o.vram) {
        args.Error("Collada.GetObjects needs a VramManager");
        return false;
    }
    return true;
}

gmVariable ArrayVariable(gmMachine* m, common::StrongHandle<NBufferedVertexArray> array) {
    // A builder that made nothing, because there were no triangles or edges, yields a null script
    // value.
    if (!array) return gmVariable();
    // Uploaded before wrapping, so the script receives a finished array.
    array->UploadWithBounds();
    return MakeNBufferedVertexArrayVariable(m, array.Get());
}

// Collada.GetObjects(file, options) or (file, bufferCount, vram, palettized,
// scale, [flags]) -> an array of node tables, or nothing.
int GetObjects(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Collada.GetObjects( file, options ) / ( file, n, vram, pal, scale, [flags] )"));
    const char* path = nullptr;
    if (!args.String(0, "file", path)) return GM_EXCEPTION;
    Options o;
    if (!ReadOptions(args, o)) return GM_EXCEPTION;
    // A path with a NUL in it loads nothing, as a file that does not load.
    if (gmPathRefused(args.Arg(0).m_string, "Collada.GetObjects")) return GM_OK;
    gmMachine* m = args.Machine();
    // The builders' scale gets a w factor of 1, so in the textured unpalettized format w keeps its
    // value.
    const f32 scale[4] = {o.scale[0], o.scale[1], o.scale[2], 1.0f};
    // The diagonal matrix is applied on the left of each node matrix to scale placement and axes:
    // scale (2, 1, 1) with translation (3, 0, 0) gives pos (6, 0, 0).
    math::matrix s = math::matrix::Identity();
    s(0, 0) = o.scale[0], s(1, 1) = o.scale[1], s(2, 2) = o.scale[2];

    ColladaImporter importer;
    // A load failure or a scene with no nodes returns without pushing a value.
    if (!importer.LoadFile(path, 0) || importer.nodes.empty()) return GM_OK;
    gmUserArrayBase* result = NewVariableArray(m, i32(importer.nodes.size()));
    if (!result) return GM_EXCEPTION;
    // The result is reachable from the stack while the tables are made.
    thread->Push(result->AsVariable());
    // importer.nodes holds every node of the hierarchy in one flat list, each with its matrix
    // already composed from its parents.
    for (size_t n = 0; n < importer.nodes.size(); ++n) {
        const ColladaNode& node = *importer.nodes[n];
        gmTableObject* table = m->NewTable();
        // The table is stored in the result at once, so it is reachable before its fields are
        // filled.
        result->SetAt(m, i32(n), gmVariable::Table(table));
        table->SetByName(m, "name", gmVariable::String(m->NewString(node.name.c_str(), i32(node.name.size()))));
        table->SetByName(m, "ver", gmVariable::Int(kColladaImporterVersion));
        const math::matrix& mm = node.matrix;
        if (node.spline) {
            table->SetByName(m, "type", gmVariable::String(m->NewString("SPLINE")));
            const std::vector<math::v4>& points = node.spline->controlPoints;
            gmUserArrayBase* list = NewVariableArray(m, i32(points.size()));
            if (!list) return GM_EXCEPTION;
            table->SetByName(m, "point_list", list->AsVariable());
            for (size_t i = 0; i < points.size(); ++i) {
                const f32 p[4] = {points[i].x, points[i].y, points[i].z, points[i].w};
                f32 q[3];
                // Each control point, w included, goes through rows 0..2 of the node matrix and is
                // then scaled per axis, the same as the s * matrix placement below.
                for (int r = 0; r < 3; ++r) q[r] = mm(r, 0) * p[0] + mm(r, 1) * p[1] + mm(r, 2) * p[2] + mm(r, 3) * p[3];
                list->SetAt(m, i32(i), gmVariable::Vector(q[0] * o.scale[0], q[1] * o.scale[1], q[2] * o.scale[2]));
            }
        } else if (node.mesh) {
            table->SetByName(m, "type", gmVariable::String(m->NewString("MESH")));
            std::vector<ColladaTriangle> triangles;
            ColladaImporter::EFormatFlags format = ColladaImporter::kFormatPlain;
            // format receives flags saying which attributes the triangles carry; here only the
            // texture-coordinate bit is tested.
            importer.GetSimpleTriangleList(node, triangles, format, o.importer);
            const bool textured = (format & ColladaImporter::kFormatTexcoords) != 0;
            table->SetByName(m, "vertex_array",
                             ArrayVariable(m, BuildMeshVertexArray(o.vram, o.bufferCount, triangles, textured,
                                                                   o.palettized, scale, o.ignoreTexture)));
            std::vector<SilhouetteEdge> edges;
            // The silhouette comes from the same extracted triangles, so the importer options
            // shape it too.
            ColladaImporter::GetSilhouette(triangles, edges);
            table->SetByName(m, "silhouette",
                             ArrayVariable(m, BuildSilhouetteVertexArray(o.vram, o.bufferCount, edges, o.palettized,
                                                                         o.storeCenter, scale)));
        } else {
            table->SetByName(m, "type", gmVariable::String(m->NewString("LOCATOR")));
        }
        math::matrix placed;
        // placed = s * node matrix: column 3 is the position and columns 0..2 are the axes.
        s.Multiply(mm, placed);
        table->SetByName(m, "pos", gmVariable::Vector(placed(0, 3), placed(1, 3), placed(2, 3)));
        static const char* const kAxes[3] = {"x_axis", "y_axis", "z_axis"};
        for (int c = 0; c < 3; ++c) table->SetByName(m, kAxes[c], gmVariable::Vector(placed(0, c), placed(1, c), placed(2, c)));
    }
    return GM_OK;
}

}  // namespace

void RegisterColladaLibrary(gmMachine* machine) {
    // One entry, matching the count 1 passed to AddFunctionTable.
    static const gmFunctionEntry kFunctions[] = {{"GetObjects", &GetObjects, nullptr}};
    machine->AddFunctionTable(kFunctions, 1, "Collada");
    machine->GetGlobals()->SetByName(machine, "g_COLLADA_IMPORTER_VERSION", gmVariable::Int(kColladaImporterVersion));
}

}  // namespace plexa2d

#include "script/gmDoc.h"

GM_DOC_TABLE_PAGE("Collada", "geometry",
                  "Loads the nodes of a Collada (.dae) model file as script tables: meshes become vertex arrays "
                  "(triangles in their materials' colours, and their silhouette lines), splines point lists, other "
                  "nodes locators, each with its position and axes.",
                  "geometry-and-effects.md");
const gmDocRow kColladaDocs[] = {
    {"GetObjects",
     "file: string -- a data path of the .dae file; options: table or int -- an options table (keys vram, "
     "palettized, scale, make2d, back_to_front, freeze, z_step = 4e-7, ignore_texture, store_center), or in the "
     "long form the buffer count; vram: VramManager = null -- long form only; pal: int = 0 -- long form, non-zero "
     "stores colours palettized; scale: vector = (1, 1, 1) -- long form, factors per axis; flags: int = 0 -- long "
     "form, 1 ignore textures, 2 back to front, 4 freeze the node matrix, 8 store the centre (added)",
     "array or null -- one table per node, null when the file does not load or holds no node",
     "Each table has name, ver (g_COLLADA_IMPORTER_VERSION), type (\"MESH\" with vertex_array and silhouette, "
     "\"SPLINE\" with point_list, or \"LOCATOR\"), pos, x_axis, y_axis and z_axis, scaled. A file name that is no "
     "string, a null or non-table options value, or no VramManager, is an error and the call fails."},
};
GM_DOC_TABLE("Collada", kColladaDocs);

const gmDocRow kColladaConstantDocs[] = {
    {"g_COLLADA_IMPORTER_VERSION", "", "int", "The version of the model importer (3), as each node table's ver gives it."},
};
GM_DOC_TABLE("globals", kColladaConstantDocs);
