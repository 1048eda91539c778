// Collada documents: the parse, the libraries read into the importer and the
// triangle list of every node.
#include <vector>

#include "lib/varrow_display/collada_importer.h"
#include "tests/fuzz/fuzz_file_harness.h"

FUZZ_HARNESS {
    const std::string path = fuzz::MemoryFile(data, size, "fuzz.dae");
    plexa2d::ColladaImporter importer;
    if (path.empty() || !importer.LoadFile(path.c_str(), 0)) return 0;
    for (const auto& node : importer.nodes) {
        std::vector<plexa2d::ColladaTriangle> triangles;
        plexa2d::ColladaImporter::EFormatFlags format;
        importer.GetSimpleTriangleList(*node, triangles, format, plexa2d::ColladaImporter::Args());
    }
    return 0;
}
