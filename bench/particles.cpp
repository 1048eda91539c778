// A frame of particles on the null device: a 10,000-slot emitter kept full
// (each frame emits what died), updated and drawn in one call. The frame
// budget is 16.7 ms; the goal for this work is under 1 ms.
#include <benchmark/benchmark.h>

#include "app/Kiln/cpp/particles/particle_emitter.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/null/null_device.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "script/gmMachine.h"

namespace {

void BM_ParticleFrame(benchmark::State& state) {
    orm::NullGfxDevice_c* device = orm::NullGfxDevice_c::Create();
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    tyx::CreateThreadGlWrap();
    orm::ColourSurfaceDesc_s cd{320, 180, 22, 0};
    orm::GfxRef<orm::ColourSurface_c> colour = device->CreateColourSurface(cd);
    orm::GfxRef<orm::FrameBuffer_c> fb = device->CreateFrameBuffer(orm::FrameBufferDesc_s(nullptr, colour.Get()));
    ctx->BeginCommandList(nullptr, nullptr);
    ctx->SetFrameBuffer(fb.Get());

    const i32 count = static_cast<i32>(state.range(0));
    gmMachine machine;
    kiln::ParticleEmitter emitter;
    emitter.Reserve(count);
    emitter.m_lifeSpan = 0.5f;
    emitter.Emit(count, &machine, nullptr);
    i64 rendered = 0;
    for (auto _ : state) {
        emitter.Emit(count, &machine, nullptr);  // refills the slots freed by the last draw
        emitter.Update(1.0f / 60.0f, nullptr, nullptr);
        emitter.Draw();
        rendered += emitter.GetRenderedCount();
        device->GetNullContext()->Log().clear();
    }
    state.counters["particles_per_frame"] =
        benchmark::Counter(static_cast<double>(rendered) / static_cast<double>(state.iterations()));
    fb = nullptr;
    colour = nullptr;
    tyx::ReleaseThreadGlWrap();
    tyx::ReleaseStandardVertexArraySpecs();
    delete device;
}
BENCHMARK(BM_ParticleFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
