// A redundant state set through the per-thread state cache against forwarding
// every set to the device context (the null device's context, which records
// each call it receives, stands in for a driver call).
#include <benchmark/benchmark.h>

#include "engine/gfx/null/null_device.h"

namespace {

using namespace orm;

struct Fixture {
    Fixture() {
        device = NullGfxDevice_c::Create();
        BlendStateDesc_s desc;
        a = device->CreateBlendState(desc);
        b = device->CreateBlendState(desc);
    }
    ~Fixture() {
        device->GetImmediateContext()->SetBlendState(nullptr);
        a = nullptr;
        b = nullptr;
        delete device;
    }
    NullGfxDevice_c* device;
    GfxRef<BlendState_c> a, b;
};

void BM_RedundantSetThroughCache(benchmark::State& state) {
    Fixture f;
    GfxContext_c* ctx = f.device->GetImmediateContext();
    ctx->SetBlendState(f.a.Get());
    for (auto _ : state) ctx->SetBlendState(f.a.Get());
    state.SetItemsProcessed(state.iterations());
}

void BM_ForwardEverySet(benchmark::State& state) {
    Fixture f;
    NullDeviceContext_c* dc = f.device->GetNullContext();
    for (auto _ : state) {
        dc->SetBlendState(f.a.Get());
        if (dc->Log().size() > 4096) dc->Log().clear();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_AlternatingSetThroughCache(benchmark::State& state) {
    Fixture f;
    GfxContext_c* ctx = f.device->GetImmediateContext();
    NullDeviceContext_c* dc = f.device->GetNullContext();
    bool flip = false;
    for (auto _ : state) {
        ctx->SetBlendState(flip ? f.a.Get() : f.b.Get());
        flip = !flip;
        if (dc->Log().size() > 4096) dc->Log().clear();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_RedundantSetThroughCache);
BENCHMARK(BM_ForwardEverySet);
BENCHMARK(BM_AlternatingSetThroughCache);

BENCHMARK_MAIN();
