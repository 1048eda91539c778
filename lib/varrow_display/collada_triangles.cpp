// The triangle list and the silhouette of a mesh node.
#include <algorithm>
#include <cmath>

#include "lib/varrow_display/collada_importer.h"
#include "lib/varrow_display/point_welder.h"

namespace plexa2d {

// Passes the enclosing function's signature and the line number to ColladaPrint, ahead of the
// printf-style message.
#define COLLADA_PRINT(...) ColladaPrint(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

// m x v with all four components (m column-major).
math::v4 Transform(const math::matrix& m, const math::v4& v) {
    // Row r of the result reads a[r], a[r + 4], a[r + 8] and a[r + 12]. The last column a[12..14]
    // is added scaled by v.w, so a position with w 1 is moved by it and a vector with w 0 is not.
    const f32* a = m.m;
    return {a[0] * v.x + a[4] * v.y + a[8] * v.z + a[12] * v.w, a[1] * v.x + a[5] * v.y + a[9] * v.z + a[13] * v.w,
            a[2] * v.x + a[6] * v.y + a[10] * v.z + a[14] * v.w, a[3] * v.x + a[7] * v.y + a[11] * v.z + a[15] * v.w};
}

// True when any one channel differs by more than the tolerance; a difference exactly equal to it
// counts as the same colour.
bool ColoursDiffer(const math::v4& a, const math::v4& b, f32 tolerance) {
    return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance || std::fabs(a.z - b.z) > tolerance ||
           std::fabs(a.w - b.w) > tolerance;
}

// Written over order[k].second once place k is filled, so the cycle walk below never moves a place
// twice.
constexpr u32 kPlaced = 0xFFFFFFFFu;

// Flattens the triangles and gives each run of equal z and colour a depth
// layer, counted from the lowest z up.
void MakeLayers(std::vector<ColladaTriangle>& list, size_t first, const ColladaImporter::Args& args) {
    auto begin = list.begin() + std::ptrdiff_t(first);
    for (auto t = begin; t != list.end(); ++t) {
        // Each triangle is flattened to its lowest vertex z, so from here on vertex 0 speaks for
        // the whole triangle.
        const f32 z = std::min({t->v[0].position.z, t->v[1].position.z, t->v[2].position.z});
        for (ColladaVertex& v : t->v) v.position.z = z;
    }
    // A stable sort by the z of vertex 0, done on (z, place) pairs and then
    // applied once.
    std::vector<std::pair<f32, u32>> order;
    order.reserve(size_t(list.end() - begin));
    for (auto t = begin; t != list.end(); ++t) order.emplace_back(t->v[0].position.z, u32(t - begin));
    // Back to front sorts by increasing z, otherwise by decreasing z; triangles of equal z keep
    // their input order.
    if (args.back_to_front)
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Place k takes the triangle from place order[k].second: follow each cycle
    // of the permutation once, marking the places done.
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k].second == u32(k) || order[k].second == kPlaced) continue;
        // The triangle at k is saved first because place k is the first one overwritten. Example:
        // seconds [2, 0, 1] fill place 0 from 2, place 2 from 1, then place 1 from the held
        // triangle, giving [t2, t0, t1] with all three marked.
        ColladaTriangle held = begin[std::ptrdiff_t(k)];
        size_t to = k;
        for (;;) {
            const u32 from = order[to].second;
            order[to].second = kPlaced;
            if (from == u32(k)) {
                begin[std::ptrdiff_t(to)] = held;
                break;
            }
            begin[std::ptrdiff_t(to)] = begin[std::ptrdiff_t(from)];
            to = from;
        }
    }
    // One step below zero, so the first layer gets depth 0: the first triangle always opens a
    // layer, since its z is far from the sentinel on the next line.
    f32 depth = -args.z_step;
    f32 previousZ = -9e9f;
    math::v4 previousColour{0.0f, 0.0f, 0.0f, 0.0f};
    auto layer = [&](ColladaTriangle& t) {
        const f32 z = t.v[0].position.z;
        // A layer opens when z or colour differs from the first triangle of the current layer;
        // both previous values change only here. Example with step 1: red at z 0.2, red at 0.2,
        // red at 0.7 gives depths 0, 0, 1.
        if (std::fabs(z - previousZ) > 1e-5f || ColoursDiffer(t.v[0].color, previousColour, 1e-4f)) {
            previousColour = t.v[0].color;
            depth += args.z_step;
            previousZ = z;
        }
        for (ColladaVertex& v : t.v) v.position.z = depth;
    };
    // Both ways visit the triangles from lowest z up: the increasing list forward, the decreasing
    // list backward. Only the storage order of the result differs.
    if (args.back_to_front)
        for (auto t = begin; t != list.end(); ++t) layer(*t);
    else
        for (auto t = list.end(); t != begin;) layer(*--t);
}

}  // namespace

// Appends the node's triangles after what out already holds. Each vertex takes its group's
// material diffuse (white without a material) and is optionally moved by node.matrix and flattened
// into layers.
bool ColladaImporter::GetSimpleTriangleList(const ColladaNode& node, std::vector<ColladaTriangle>& out,
                                            EFormatFlags& format, const Args& args) const {
    const ColladaMesh* mesh = node.mesh.Get();
    const ColladaGeometry* geometry = mesh ? mesh->geometry.Get() : nullptr;
    // No mesh or no geometry returns false with out unchanged.
    if (!geometry) return false;
    size_t total = 0;
    for (const StrongHandle<PrimitivesGroup>& g : geometry->groups) total += g->triangles.size();
    // Where this call's triangles start; MakeLayers leaves earlier entries alone.
    const size_t first = out.size();
    out.reserve(first + total);
    // Only the first group's flags choose the format; no groups gives plain.
    format = !geometry->groups.empty() && (geometry->groups[0]->flags & PrimitivesGroup::kTexcoords) ? kFormatTexcoords
                                                                                                     : kFormatPlain;
    const math::matrix& m = node.matrix;
    for (const StrongHandle<PrimitivesGroup>& g : geometry->groups) {
        math::v4 colour{1.0f, 1.0f, 1.0f, 1.0f};
        if (!g->material.empty()) {
            auto binding = mesh->materialBindings.find(g->material);
            // A missing binding or material returns false, and the triangles of earlier groups
            // stay appended in out.
            if (binding == mesh->materialBindings.end()) {
                COLLADA_PRINT("Can not find bind for material:%s\n", g->material.c_str());
                return false;
            }
            const ColladaMaterial* material = FindMaterial(binding->second);
            if (!material) {
                COLLADA_PRINT("Can not find material:%s from: %s\n", binding->second.c_str(), g->material.c_str());
                return false;
            }
            colour = material->effect->diffuse;
        }
        for (const ColladaTriangle& source : g->triangles) {
            ColladaTriangle& t = out.emplace_back();
            for (int i = 0; i < 3; ++i) {
                const ColladaVertex& s = source.v[i];
                ColladaVertex& v = t.v[i];
                v.color = colour;
                v.texcoord = s.texcoord;
                // Without freeze the matrix is not used, and positions and normals are copied as
                // read.
                if (!args.freeze) {
                    v.position = s.position;
                    v.normal = s.normal;
                    continue;
                }
                v.position = Transform(m, s.position);
                const math::v4 n = Transform(m, s.normal);
                // The length includes w, so a normal's w takes part in the normalisation.
                const f32 length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w);
                // A normal with no direction (a group read without normals) stays zero.
                v.normal = length > 0.0f ? math::v4{n.x / length, n.y / length, n.z / length, n.w / length} : n;
            }
        }
    }
    if (args.make2d) MakeLayers(out, first, args);
    return true;
}

namespace {

// Tally for one welded edge: the number of triangle uses, the z and colour of the highest use so
// far, and whether two uses differ in colour.
struct EdgeRecord {
    u32 count = 0;
    f32 z = 0.0f;
    math::v4 colour;
    bool boundary = false;
};

}  // namespace

// Appends segments at the highest z of their triangles for every welded edge used by one triangle
// only, or shared by triangles of different colour. The segments are sorted by that z, and the
// call always returns true.
bool ColladaImporter::GetSilhouette(const std::vector<ColladaTriangle>& triangles, std::vector<SilhouetteEdge>& out) {
    PointWelder welder(triangles.size() * 3);
    // Every edge use, in the order the triangles give them: key, triangle.
    struct Use {
        u64 key;
        u32 triangle;
    };
    std::vector<Use> uses;
    uses.reserve(triangles.size() * 3);
    for (size_t t = 0; t < triangles.size(); ++t) {
        u32 idx[3];
        // Welding uses x and y only, so vertices the welder matches there share an index whatever
        // their z.
        for (int i = 0; i < 3; ++i) idx[i] = welder.IndexOf(triangles[t].v[i].position.x, triangles[t].v[i].position.y);
        for (int e = 0; e < 3; ++e) {
            const u32 a = idx[e], b = idx[(e + 1) % 3];
            // Read back below as two 32-bit point indices, the low half and the high half.
            uses.push_back({EdgeKey(a, b), u32(t)});
        }
    }
    // Grouped by key in increasing order; within a key the uses keep their order.
    std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.key < b.key; });
    const size_t first = out.size();
    for (size_t i = 0; i < uses.size();) {
        EdgeRecord r;
        const u64 key = uses[i].key;
        for (; i < uses.size() && uses[i].key == key; ++i) {
            // Vertex 0 stands for the triangle: the group colour is on all three vertices, and
            // after MakeLayers its z is too.
            const ColladaVertex& v = triangles[uses[i].triangle].v[0];
            if (r.count == 0) {
                r.z = v.position.z;
                r.colour = v.color;
            } else {
                // Compared with the colour kept so far, which follows the highest z, not with the
                // first use's colour.
                if (ColoursDiffer(v.color, r.colour, 0.01f)) r.boundary = true;
                // Only a strictly higher z replaces; on a tie the earlier use keeps its z and
                // colour.
                if (v.position.z > r.z) {
                    r.z = v.position.z;
                    r.colour = v.color;
                }
            }
            ++r.count;
        }
        // Example: an edge shared by two red triangles is dropped; red at z 0 with blue at z 1
        // yields one blue segment at z 1; an edge of a single triangle is always kept.
        if (r.count != 1 && !r.boundary) continue;
        const auto& low = welder[u32(key)];
        const auto& high = welder[u32(key >> 32)];
        out.push_back({{low.x, low.y, r.z, 1.0f}, {high.x, high.y, r.z, 1.0f}, r.colour});
    }
    // Sorts only this call's segments; equal z keep key order.
    std::stable_sort(out.begin() + std::ptrdiff_t(first), out.end(),
                     [](const SilhouetteEdge& a, const SilhouetteEdge& b) { return a.start.z < b.start.z; });
    return true;
}

}  // namespace plexa2d
