// The Collada importer: reads the supported subset of a Collada model file
// (lambert-shaded triangle meshes and splines placed in a node tree by a
// matrix or a translation) into the objects of collada_objects.h, and turns a
// mesh node into a flat list of coloured triangles and its x-y silhouette.
//
// The subset, by path from the root (attributes read in brackets; repeated
// elements are visited in document order, every other step takes the first
// child of that name; names and values compare byte for byte):
//   COLLADA/library_effects/effect[id]/profile_COMMON/technique/lambert/diffuse/color
//   COLLADA/library_materials/material[id]/instance_effect[url]
//   COLLADA/library_geometries/geometry[id,name]/mesh: source[id] with
//     float_array[count] and technique_common/accessor[count,stride];
//     vertices/input[semantic,source]; triangles[count,material] with
//     input[offset,semantic,source] and p
//   COLLADA/library_geometries/geometry[id,name]/spline[closed]: sources,
//     control_vertices/input[semantic,source], extra/technique/degree
//   COLLADA/library_visual_scenes/visual_scene (the first)/node[id,name], nested
//     to any depth, with matrix[sid] or translate[sid] and
//     instance_geometry[url]/bind_material/technique_common/instance_material[symbol,target]
// Everything else is ignored. Objects are keyed "#" + id, as references are
// written. Every problem is one line on the script console with the tag
// "COLLADA", and the operation that met it returns false.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/varrow_display/collada_objects.h"

class TiXmlDocument;
class TiXmlHandle;

namespace plexa2d {

// The parsed document of one load.
class ColladaXmlFile {
public:
    ColladaXmlFile() = default;
    ~ColladaXmlFile() { Release(); }
    ColladaXmlFile(const ColladaXmlFile&) = delete;
    ColladaXmlFile& operator=(const ColladaXmlFile&) = delete;

    // The parsed document takes several times the text's room: a model file
    // larger than this is not read (a line says so).
    static constexpr u64 kMaxFileBytes = u64(128) << 20;

    // Reads the file (CR LF and lone CR become LF; the text ends at its first
    // NUL) and parses it. False when it cannot be opened, read or parsed, is
    // larger than kMaxFileBytes, or nests too deep.
    bool Load(const char* path);
    void Release();
    TiXmlDocument* Document() const { return m_document; }

private:
    TiXmlDocument* m_document = nullptr;
};

// One edge of a silhouette.
struct SilhouetteEdge {
    math::v4 start;  // x, y, z, 1
    math::v4 end;
    math::v4 color;
};

class ColladaImporter {
public:
    // Options of GetSimpleTriangleList (the Collada script type's defaults).
    struct Args {
        bool make2d = true;        // flatten every triangle into depth layers
        f32 z_step = 4e-7f;        // depth between two layers
        bool freeze = false;       // bake the node's world matrix in
        bool back_to_front = false;
    };
    // 1 when the mesh's first group has texture coordinates.
    enum EFormatFlags : u32 { kFormatPlain = 0, kFormatTexcoords = 1 };

    ColladaImporter() = default;
    ~ColladaImporter() = default;
    ColladaImporter(const ColladaImporter&) = delete;
    ColladaImporter& operator=(const ColladaImporter&) = delete;

    // Reads a file (flags: 0). The maps keep what earlier loads stored; the node
    // list is rebuilt.
    bool LoadFile(const char* path, u32 flags);

    ColladaEffect* FindEffect(const std::string& key) const;
    ColladaMaterial* FindMaterial(const std::string& key) const;
    ColladaGeometry* FindGeometry(const std::string& key) const;
    ColladaSpline* FindSpline(const std::string& key) const;

    // Appends the triangles of a mesh node, each coloured by its group's
    // material; see the options.
    bool GetSimpleTriangleList(const ColladaNode& node, std::vector<ColladaTriangle>& out, EFormatFlags& format,
                               const Args& args) const;
    // Appends the x-y outline of the triangles and the edges where two colours
    // meet, sorted by z.
    static bool GetSilhouette(const std::vector<ColladaTriangle>& triangles, std::vector<SilhouetteEdge>& out);

    std::unique_ptr<ColladaXmlFile> document;
    std::map<std::string, StrongHandle<ColladaEffect>> effects;
    std::map<std::string, StrongHandle<ColladaMaterial>> materials;
    std::map<std::string, StrongHandle<ColladaGeometry>> geometries;
    std::map<std::string, StrongHandle<ColladaSpline>> splines;
    // Every node of the scene, each after all of its descendants.
    std::vector<StrongHandle<ColladaNode>> nodes;

    // The reading steps.
    bool ProcessNodes(u32 flags);
    bool GetGenericData(u32 flags);
    bool GetEffects(TiXmlHandle document);
    bool GetMaterials(TiXmlHandle document);
    bool GetGeometries(TiXmlHandle document);
    bool GetNode(TiXmlElement* element, ColladaNode& node, const math::matrix& parent);
    bool GetNodeMatrix(TiXmlElement* element, math::matrix& out);

    static bool GetSources(TiXmlElement* element, ColladaSources& out);
    static bool GetSource(TiXmlElement* source, ColladaSourceList& out);
    static bool GetColor(TiXmlElement* element, const char* child, math::v4& out);
    // The numbers of the element's first child's text: every one (count -1,
    // which needs the text to end right after its last number) or exactly
    // count of them.
    template <class T>
    static bool GetValues(TiXmlElement* element, i32 count, std::vector<T>& out);
};

// One problem's line on the script console (tag "COLLADA", with the reporting
// operation and source line). The ids and names it quotes come from the file:
// their control bytes are shown escaped, so that none can end the line.
void ColladaPrint(const char* function, u32 line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace plexa2d
