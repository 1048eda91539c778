// A frame of frame animation: the manager's Update of 8,192 playing instances,
// each writing its frame into a sprite of its own; a mix of looping and
// play-once animations of different lengths. The frame budget is 16.7 ms; the
// goal for this work is under 0.2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/Kiln/cpp/animation/frame_animation_instance.h"
#include "lib/varrow_display/sprite2d.h"

namespace {

void BM_FrameAnimationUpdate(benchmark::State& state) {
    const i32 count = static_cast<i32>(state.range(0));
    common::StrongHandle<kiln::FrameAnimationDataBank> bank(new kiln::FrameAnimationDataBank());
    const i32 ids[] = {bank->MakeData("0-7:3,X:10,7-0:2", 0, kiln::kFrameAnimationModeLoop),
                       bank->MakeData("0-15", 16, kiln::kFrameAnimationModeOnce),
                       bank->MakeData("3:1,4:1,5:1", 0, kiln::kFrameAnimationModeLoop)};
    common::StrongHandle<plexa2d::SpriteInfo> info(new plexa2d::SpriteInfo());
    common::StrongHandle<kiln::FrameAnimationInstanceManager> manager(
        new kiln::FrameAnimationInstanceManager(bank.Get()));
    manager->Reserve(count);
    std::vector<common::StrongHandle<plexa2d::Sprite2D>> sprites;
    sprites.reserve(size_t(count));
    for (i32 i = 0; i < count; ++i) {
        sprites.emplace_back(new plexa2d::Sprite2D(info.Get(), nullptr));
        kiln::FrameAnimationInstance* instance = manager->MakeInstance(ids[i % 3], sprites.back().Get());
        instance->SetPlaybackSpeed(i % 2 ? 1.0f : -0.5f);
        instance->Play();
    }
    f32 sum = 0;
    for (auto _ : state) {
        manager->Update(1.0f / 60.0f);
        sum += sprites[size_t(count) / 2]->frame;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameAnimationUpdate)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
