// The objects a Collada model file is read into (see collada_importer.h):
// effects, materials, mesh geometries with their triangle groups, splines,
// the per-node mesh instances and the scene nodes with world matrices.
//
// Values are taken from the file as they stand (no unit scaling, no change of
// up axis). Every vertex attribute is four floats, filled from the file's
// components with zeros after them.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/matrix.h"
#include "engine/core/types.h"
#include "engine/core/v4.h"

class TiXmlElement;

namespace plexa2d {

using common::StrongHandle;

// A source's entries, one per accessor group.
using ColladaSourceList = std::vector<math::v4>;
// Sources by key ("#" and the source's id). Entries never move once inserted,
// so pointers to the lists stay valid.
using ColladaSources = std::map<std::string, ColladaSourceList>;

struct ColladaVertex {
    math::v4 position;
    math::v4 texcoord;
    math::v4 color{1.0f, 1.0f, 1.0f, 1.0f};
    math::v4 normal;
};

struct ColladaTriangle {
    ColladaVertex v[3];
};

class ColladaEffect : public common::StrongHandledObject<ColladaEffect, true, false> {
public:
    math::v4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};  // the lambert technique's diffuse colour
};

class ColladaMaterial : public common::StrongHandledObject<ColladaMaterial, true, false> {
public:
    StrongHandle<ColladaEffect> effect;  // never null in a stored material
};

// One "triangles" element.
class PrimitivesGroup : public common::StrongHandledObject<PrimitivesGroup, true, false> {
public:
    enum : u32 { kFilled = 1, kTexcoords = 2, kTriangleList = 4, kNormals = 8 };

    u32 flags = 0;
    std::string material;  // the material symbol; empty when absent
    std::vector<ColladaTriangle> triangles;
};

// A geometry whose content is a "mesh".
class ColladaGeometry : public common::StrongHandledObject<ColladaGeometry, true, false> {
public:
    ColladaSources sources;
    const ColladaSourceList* positions = nullptr;  // in sources
    const ColladaSourceList* normals = nullptr;    // in sources
    std::string name;
    std::vector<StrongHandle<PrimitivesGroup>> groups;

    // The mesh's "vertices" inputs, then its "triangles" elements.
    bool GetVerticesInfo(TiXmlElement* mesh);
    bool GetPolygons(TiXmlElement* mesh);
};

// A geometry whose content is a "spline".
class ColladaSpline : public common::StrongHandledObject<ColladaSpline, true, false> {
public:
    ColladaSources sources;
    const ColladaSourceList* positions = nullptr;  // in sources
    const ColladaSourceList* weights = nullptr;
    const ColladaSourceList* knots = nullptr;
    std::string name;
    std::vector<math::v4> controlPoints;
    i32 closed = 0;
    i32 degree = 0;

    bool Process(TiXmlElement* spline);
    bool GetControlVertices(TiXmlElement* spline);
};

// One node's instance of a mesh geometry.
class ColladaMesh : public common::StrongHandledObject<ColladaMesh, true, false> {
public:
    std::string name;                                      // the instancing node's name
    std::map<std::string, std::string> materialBindings;  // symbol -> material key
    StrongHandle<ColladaGeometry> geometry;

    bool Process(TiXmlElement* instanceGeometry, ColladaGeometry* geometry);
};

// A scene node; with neither mesh nor spline it is a locator.
class ColladaNode : public common::StrongHandledObject<ColladaNode, true, false> {
public:
    std::string name;
    math::matrix matrix = math::matrix::Identity();  // world matrix, column-major
    StrongHandle<ColladaSpline> spline;
    StrongHandle<ColladaMesh> mesh;
};

}  // namespace plexa2d
