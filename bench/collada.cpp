// Loading a 100,000-triangle Collada model with its triangle lists (and, in a
// second run, its silhouettes). Make the model first:
//   tests/geometry/collada_fixtures.py --big /tmp/collada_100k.dae
// (or name another file with COLLADA_BENCH_FILE). Compare with
// bench/collada_assimp.py, which times `assimp info` on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "lib/varrow_display/collada_importer.h"

namespace {

using namespace plexa2d;

std::string ModelPath() {
    const char* path = std::getenv("COLLADA_BENCH_FILE");
    return path ? path : "/tmp/collada_100k.dae";
}

void Load(benchmark::State& state, bool silhouettes) {
    if (!orm::GetEngine()) orm::LinuxEngine_c::Create();
    const std::string path = "/raw/" + ModelPath();
    size_t triangles = 0;
    for (auto _ : state) {
        ColladaImporter importer;
        if (!importer.LoadFile(path.c_str(), 0)) {
            state.SkipWithError("no model: run tests/geometry/collada_fixtures.py --big /tmp/collada_100k.dae");
            return;
        }
        triangles = 0;
        for (const auto& node : importer.nodes) {
            if (!node->mesh.Get()) continue;
            std::vector<ColladaTriangle> list;
            ColladaImporter::EFormatFlags format;
            importer.GetSimpleTriangleList(*node, list, format, ColladaImporter::Args());
            triangles += list.size();
            if (silhouettes) {
                std::vector<SilhouetteEdge> edges;
                ColladaImporter::GetSilhouette(list, edges);
                benchmark::DoNotOptimize(edges.data());
            }
        }
    }
    state.counters["triangles"] = double(triangles);
}

void BM_LoadWithTriangleLists(benchmark::State& state) { Load(state, false); }
void BM_LoadWithTriangleListsAndSilhouettes(benchmark::State& state) { Load(state, true); }
BENCHMARK(BM_LoadWithTriangleLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithTriangleListsAndSilhouettes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
