// The script table "Collada": GetObjects loads a Collada model into one table
// per scene node, meshes with finished vertex arrays of their triangles and
// outlines; and the two builders of those arrays.
#pragma once
#include <vector>

#include "lib/varrow_display/collada_importer.h"
#include "lib/varrow_display/n_buffered_vertex_array.h"

class gmMachine;

namespace plexa2d {

constexpr i32 kColladaImporterVersion = 3;

// The palette index of a colour's red component: trunc(r x 25.5 - 0.5).
f32 PaletteIndex(f32 red);

// The filled triangles as a mesh array (layout 3, usage 1); null without
// triangles. scale is (sx, sy, sz, wf); z is never scaled.
common::StrongHandle<NBufferedVertexArray> BuildMeshVertexArray(tyx::VramManager* vram, i32 bufferCount,
                                                                 const std::vector<ColladaTriangle>& triangles,
                                                                 bool textured, bool palettized, const f32 scale[4],
                                                                 bool ignoreTexture);
// The outline as a line list (layout 1, usage 1); null without edges.
// Palettized with storeCenter, the edges are chained first and carry their
// midpoints and chain positions in the texture coordinate.
common::StrongHandle<NBufferedVertexArray> BuildSilhouetteVertexArray(tyx::VramManager* vram, i32 bufferCount,
                                                                       const std::vector<SilhouetteEdge>& edges,
                                                                       bool palettized, bool storeCenter,
                                                                       const f32 scale[4]);

// Registers Collada.GetObjects and g_COLLADA_IMPORTER_VERSION.
void RegisterColladaLibrary(gmMachine* machine);

}  // namespace plexa2d
