// Collada documents: the parse, the libraries read into the importer and the
// triangle list and silhouette of every node. The importer opens files by
// virtual path, so the memory file is named through "/raw/", which maps to
// the path as it is.
#include <vector>

#include "lib/varrow_display/collada_importer.h"
#include "tests/fuzz/fuzz_file_harness.h"

FUZZ_HARNESS {
    const std::string path = fuzz::MemoryFile(data, size, "fuzz.dae");
    plexa2d::ColladaImporter importer;
    if (path.empty() || !importer.LoadFile(("/raw/" + path).c_str(), 0)) return 0;
    for (const auto& node : importer.nodes) {
        std::vector<plexa2d::ColladaTriangle> triangles;
        plexa2d::ColladaImporter::EFormatFlags format;
        importer.GetSimpleTriangleList(*node, triangles, format, plexa2d::ColladaImporter::Args());
        std::vector<plexa2d::SilhouetteEdge> edges;
        plexa2d::ColladaImporter::GetSilhouette(triangles, edges);
    }
    return 0;
}
