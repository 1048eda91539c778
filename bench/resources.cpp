// Concurrent look-ups of named resources: the resource system (one critical
// section, intrusive locked counts) against a std::shared_mutex around a
// std::unordered_map of objects with an atomic count. Each iteration hashes a
// name, looks it up, takes a reference and drops it again.
//   held:   every resource is also held elsewhere, so dropping the reference
//           is a lock-free decrement (the usual case in a running game);
//   unheld: only the table holds it, so dropping the look-up's reference is
//           the step back to "unused" (taken under the system's lock).
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/fnv.h"
#include "engine/core/resource.h"

namespace {

constexpr int kNames = 256;

class BenchResource final : public orm::Resource_c {
public:
    explicit BenchResource(int type) : m_type(type) {}
    int GetTypeIndex() const override { return m_type; }
    bool Load(const char*) override { return true; }

private:
    int m_type;
};

struct Names {
    std::vector<std::string> text;
    Names() {
        for (int i = 0; i < kNames; ++i) text.push_back("textures/bench/" + std::to_string(i) + ".dds");
    }
};
const Names& GetNames() {
    static Names names;
    return names;
}

// Enters the names into a fresh type; with `hold` keeps one extra reference
// each. No update runs during the benchmark, so nothing is collected.
struct SystemSet {
    int type = -1;
    std::vector<orm::Resource_c*> held;
    SystemSet(const char* typeName, bool hold) {
        orm::ResourceSystem_c* system = orm::GetResourceSystem();
        type = system->RegisterType(typeName);
        for (const std::string& name : GetNames().text) {
            auto* r = new BenchResource(type);
            if (hold) held.push_back(r->AddRef());
            system->AddResource(r, name.c_str(), type);
        }
    }
};

template <bool Hold>
void BM_ResourceSystem(benchmark::State& state) {
    static SystemSet set(Hold ? "bench.held" : "bench.unheld", Hold);
    orm::ResourceSystem_c* system = orm::GetResourceSystem();
    const auto& names = GetNames().text;
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        orm::Resource_c* r = system->FindResource(set.type, names[i++ % kNames].c_str());
        benchmark::DoNotOptimize(r);
        r->Release();
    }
    state.SetItemsProcessed(state.iterations());
}

// The baseline: a reader-writer lock around a standard hash map.
struct CountedObject {
    std::atomic<int> refs{1};
    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() { refs.fetch_sub(1, std::memory_order_acq_rel); }
};
struct SharedMutexTable {
    std::shared_mutex mutex;
    std::unordered_map<u32, CountedObject*> map;
    SharedMutexTable() {
        for (const std::string& name : GetNames().text) map[orm::Fnv1HashString(name.c_str())] = new CountedObject();
    }
    CountedObject* Find(const char* name) {
        const u32 hash = orm::Fnv1HashString(name);
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto it = map.find(hash);
        if (it == map.end()) return nullptr;
        it->second->AddRef();
        return it->second;
    }
};

void BM_SharedMutexMap(benchmark::State& state) {
    static SharedMutexTable table;
    const auto& names = GetNames().text;
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        CountedObject* o = table.Find(names[i++ % kNames].c_str());
        benchmark::DoNotOptimize(o);
        o->Release();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ResourceSystem<true>)->Name("ResourceSystem/held")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ResourceSystem<false>)->Name("ResourceSystem/unheld")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SharedMutexMap)->Name("SharedMutexUnorderedMap")->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
