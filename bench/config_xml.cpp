// Loading Config.xml texts of 1 MiB (the most that is read) in the shapes that
// cost the most per byte: many variables under one long namespace name, many
// variables removed again by an incomplete range, namespaces nested deep with
// long names, elements with the most attributes whose names share a long
// prefix, top-level elements that set nothing, and names picked so that the
// hash map's fixed hash would crowd them into one slot. Each should take time
// in proportion to its bytes; the game's own fixture is there for scale.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/config/config_system.h"
#include "engine/config/config_xml.h"
#include "engine/core/fnv.h"
#include "engine/core/hash_map.h"

namespace {

// Appends piece(i) for i = 0, 1, ... while the text stays within the limit,
// leaving room for the closing tail.
template <typename Piece>
std::string Fill(std::string head, Piece piece, const std::string& tail) {
    for (int i = 0;; ++i) {
        const std::string next = piece(i);
        if (head.size() + next.size() + tail.size() > kMaxConfigXmlBytes) break;
        head += next;
    }
    return head + tail;
}

std::string LongNamespace() {
    return Fill("<namespace Name=\"" + std::string(500000, 'A') + "\">",
                [](int i) { return "<int a" + std::to_string(i) + "=\"1\"/>"; }, "</namespace>");
}

std::string RemovedVariables() {
    return Fill("<namespace Name=\"Removed\">",
                [](int i) {
                    const std::string n = std::to_string(i);
                    return "<int k" + n + "=\"1\"/><int d" + n + "=\"1\" min=\"1\"/>";
                },
                "</namespace>");
}

std::string DeepNamespaces() {
    const int depth = 120;
    const std::string name((kMaxConfigXmlBytes / depth) / 2 - 40, 'N');
    std::string text;
    for (int d = 0; d < depth; ++d) text += "<namespace Name=\"" + name + std::to_string(d) + "\"><int v=\"1\"/>";
    for (int d = 0; d < depth; ++d) text += "</namespace>";
    return text;
}

std::string ManyAttributes() {
    std::string element = "<x";
    for (int i = 0; i < kMaxXmlAttributes; ++i) element += " " + std::string(100, 'p') + std::to_string(1000 + i) + "=\"\"";
    element += "/>";
    return Fill("<namespace Name=\"Attributes\">", [&](int) { return element; }, "</namespace>");
}

std::string UnusedElements() {
    return Fill("", [](int) { return std::string("<a/>"); }, "");
}

// 16,384 names whose keys (their FNV-1 hashes) the engine map's fixed hash
// would put in one slot of the 32,768-slot table they fill, as a hostile file
// could pick them; found by trying names in turn (some seconds: made once).
std::string CrowdingNames() {
    std::string text = "<namespace Name=\"Crowded\">";
    const u32 mask = (1u << 15) - 1;
    int found = 0;
    for (u32 i = 0; found < 16384; ++i) {
        const std::string name = "c" + std::to_string(i);
        if ((orm::HashMapKeyTraits<u32>::Hash(Fnv1HashString(name.c_str())) & mask) != 4) continue;
        text += "<int " + name + "=\"1\"/>";
        ++found;
    }
    return text + "</namespace>";
}

std::string Fixture() {
    return "<namespace Name=\"Fixture\"><int Width=\"1280\" min=\"640\" max=\"3840\" step=\"16\" edit=\"1\" "
           "desc=\"Window width\"/><float Volume=\"0.5\" min=\"0\" max=\"1\" step=\"0.05\" format=\"%.0f%%\" "
           "scale=\"100\"/><bool Flag=\"true\"/><string Title=\"[Marrowbright]\"/></namespace>";
}

void Load(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(LoadConfigXmlText(text.c_str(), "bench", &error));
        state.PauseTiming();
        orm::GetConfigSystem()->GetRoot()->Clear();  // each round starts from an empty configuration
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LongNamespace(benchmark::State& state) { Load(state, LongNamespace()); }
void BM_RemovedVariables(benchmark::State& state) { Load(state, RemovedVariables()); }
void BM_DeepNamespaces(benchmark::State& state) { Load(state, DeepNamespaces()); }
void BM_ManyAttributes(benchmark::State& state) { Load(state, ManyAttributes()); }
void BM_UnusedElements(benchmark::State& state) { Load(state, UnusedElements()); }
void BM_CrowdingNames(benchmark::State& state) {
    static const std::string text = CrowdingNames();
    Load(state, text);
}
void BM_Fixture(benchmark::State& state) { Load(state, Fixture()); }

BENCHMARK(BM_LongNamespace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemovedVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepNamespaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnusedElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdingNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fixture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
