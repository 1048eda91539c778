// The per-frame cost of the online services with the store back end: the
// store's callback dispatch plus the net services' update, with 20 store
// callbacks and 20 result listeners registered, beside one stat of the store
// folder (the least a frame that looked at the folder would cost).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/net/net_callback.h"
#include "engine/net/net_results.h"
#include "engine/net/net_services.h"
#include "lib/store/steam_api.h"

namespace {

struct Sink {
    int calls = 0;
    void OnRequest(P2PSessionRequest_t*) { ++calls; }
    void OnResult(const orm::SessionResult_s*) { ++calls; }
};

std::string MakeStoreFolder() {
    char pattern[] = "/tmp/varrow-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/store";
}

void BM_StoreAndServicesFrame(benchmark::State& state) {
    const std::string folder = MakeStoreFolder();
    setenv("VARROW_STORE_DIR", folder.c_str(), 1);
    setenv("VARROW_STORE_USER", "bench", 1);
    orm::NetServices_c* services = orm::CreateNetServices();
    if (!services || !services->SignIn(true)) {
        state.SkipWithError("the store back end did not start");
        return;
    }
    Sink sink;
    std::vector<CCallback<Sink, P2PSessionRequest_t>*> callbacks;
    std::vector<orm::NetCallback<Sink, orm::SessionResult_s>*> listeners;
    for (int i = 0; i < 20; ++i) {
        callbacks.push_back(new CCallback<Sink, P2PSessionRequest_t>(&sink, &Sink::OnRequest));
        listeners.push_back(new orm::NetCallback<Sink, orm::SessionResult_s>(&sink, &Sink::OnResult));
        orm::NetCallbackBase::Register(listeners.back(), orm::kNetResultCreateSession);
    }
    for (auto _ : state) {
        SteamAPI_RunCallbacks();
        services->Update(1.0f / 60.0f);
    }
    for (auto* c : callbacks) delete c;
    for (auto* l : listeners) delete l;
    services->Shutdown();
    delete services;
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}
BENCHMARK(BM_StoreAndServicesFrame);

void BM_StatOfTheFolder(benchmark::State& state) {
    const std::string folder = MakeStoreFolder();
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    for (auto _ : state) benchmark::DoNotOptimize(stat(folder.c_str(), &st));
    std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}
BENCHMARK(BM_StatOfTheFolder);

}  // namespace

BENCHMARK_MAIN();
