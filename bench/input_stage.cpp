// The per-frame input stage of the game (the window's event drain, the
// devices, the keyboard and mouse snapshots, the controller manager for two
// players on keyboard, mouse and two pads, and packing both players' actions)
// against a plain SDL loop that drains the same events and reads the pads'
// buttons and axes directly. 20 injected events a frame. The input stage also
// reports the engine allocations it makes per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "engine/core/allocator.h"
#include "engine/core/engine.h"
#include "engine/core/event_system.h"
#include "engine/input/controller_manager.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "engine/input/packed_input.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"
#include "tests/common/virtual_pad.h"

namespace {

// Events injected per frame. Even indices become key events and odd indices mouse motions, so 20
// gives ten of each.
constexpr int kEventsPerFrame = 20;

// Counts the allocations that reach the engine allocator.
class CountingAllocator final : public orm::Allocator_c {
public:
    explicit CountingAllocator(orm::Allocator_c* inner) : m_inner(inner) {}
    // Alloc, AllocAligned and Realloc each bump count before forwarding, while Free and the query
    // methods forward without counting. count is therefore the number of allocation requests, not
    // the number of live blocks.
    void* Alloc(u32 size) override {
        ++count;
        return m_inner->Alloc(size);
    }
    void Free(void* ptr) override { m_inner->Free(ptr); }
    void* AllocAligned(u32 size, u32 alignment) override {
        ++count;
        return m_inner->AllocAligned(size, alignment);
    }
    // A Realloc counts as one allocation whatever size it asks for, a shrink included.
    void* Realloc(void* ptr, u32 size, u32 alignment) override {
        ++count;
        return m_inner->Realloc(ptr, size, alignment);
    }
    u32 BlockSize(void* ptr) override { return m_inner->BlockSize(ptr); }
    void* GetPoolBase() override { return m_inner->GetPoolBase(); }
    u64 GetTotalSize() override { return m_inner->GetTotalSize(); }
    u64 GetFreeSize() override { return m_inner->GetFreeSize(); }
    // Public so BM_InputStage can read it after restoring the previous allocator. It is never
    // reset, and because the counter is installed only after warm-up it holds just the timed
    // frames' requests on that thread.
    u64 count = 0;

private:
    // Every call is forwarded here and the destructor does not free it, so the inner allocator
    // must outlive this wrapper.
    orm::Allocator_c* m_inner;
};

// Two virtual pads and the SDL controller handles that BM_PlainSdlLoop opens on them. In
// BM_InputStage the handles stay null.
struct Pads {
    testpad::VirtualPad pads[2];
    SDL_GameController* controllers[2] = {nullptr, nullptr};
    void Attach() {
        for (testpad::VirtualPad& p : pads) p.Attach();
    }
    // Opened handles are closed and nulled before the virtual pads they were opened on are
    // detached. Null handles are skipped.
    void Detach() {
        for (SDL_GameController*& c : controllers) {
            if (c) SDL_GameControllerClose(c);
            c = nullptr;
        }
        for (testpad::VirtualPad& p : pads) p.Detach();
    }
};

// Ten key presses and releases of movement keys and ten mouse motions.
void PushFrameEvents(int frame) {
    // The five keys cycle over the ten key events, so each key appears twice per frame.
    static const SDL_Scancode keys[] = {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                        SDL_SCANCODE_SPACE};
    for (int i = 0; i < kEventsPerFrame; ++i) {
        SDL_Event e;
        SDL_zero(e);
        if (i % 2 == 0) {
            // The key index is i/2 % 5, and the up/down choice flips with frame + i/2. In frame 0
            // the sequence is W down, A up, S down, D up, SPACE down, then W up, A down, S up, D
            // down, SPACE up. Frame 1 inverts every one, so each key gets one press and one
            // release per frame.
            e.type = (frame + i / 2) % 2 ? SDL_KEYUP : SDL_KEYDOWN;
            e.key.keysym.scancode = keys[(i / 2) % 5];
        } else {
            e.type = SDL_MOUSEMOTION;
            // x stays within 100..149. In frame 0, i = 1 gives 101 and i = 19 gives 119, and the
            // values shift by one per frame.
            e.motion.x = 100 + (frame + i) % 50;
            e.motion.y = 80;
            e.motion.xrel = 1;
        }
        // The events wait in SDL's queue until PumpMessages or SDL_PollEvent drains them.
        SDL_PushEvent(&e);
    }
}

struct World {
    orm::SdlWindow_c* window = nullptr;
    orm::InputSystem_c* input = nullptr;
    Pads pads;
    World() {
        // Set before the window is created, so SDL uses the offscreen video driver and no display
        // is needed.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Both benchmarks build a World, so the engine is created only if an earlier one does not
        // already exist.
        if (!orm::GetEngine()) orm::LinuxEngine_c::Create();
        orm::ChangeWindowsDeviceEventManager_c::Create();
        window = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
        input = orm::CreatePlatformInputSystem();
        // Three pump-and-update rounds run after the pads attach, so the device events they raise
        // are drained before any measured frame.
        pads.Attach();
        for (int i = 0; i < 3; ++i) {
            window->PumpMessages();
            input->Update(1.0f / 60.0f);
        }
    }
    // Teardown runs in reverse of setup: pads first, then the input system, then the window.
    ~World() {
        pads.Detach();
        delete input;
        delete window;
    }
};

void BM_InputStage(benchmark::State& state) {
    World world;
    framework::InitControllers();
    framework::ConfigureCouchCoopControls("BOTH_BOTH", 2);
    framework::MouseInputReader& reader = framework::GetFrameworkMouseReader();
    framework::RegisterMouseInputReader(&reader);
    // One packed buffer per player. They are reused across frames so their storage has grown to
    // size during warm-up.
    orm::Array<u32> packed[2];
    // Wraps whatever thread allocator is current now. It takes effect only once SetThreadAllocator
    // installs it below.
    CountingAllocator counter(orm::GetThreadAllocator());
    // Each frame injects events, drains them through the window, updates the input system, then
    // the keyboard, mouse and controller mappings, and finally packs each player's action states.
    auto frame = [&](int n) {
        PushFrameEvents(n);
        world.window->PumpMessages();
        world.input->Update(1.0f / 60.0f);
        framework::KeyboardReader.Update();
        framework::MouseReaderRegistry::Get().Update();
        reader.Update();
        framework::UpdateControllerMappings();
        for (int p = 0; p < 2; ++p)
            orm::PackActionStates(framework::kPackedInputDigitalIds, framework::kPackedInputDigitalCount,
                                  framework::kPackedInputAnalog, framework::kPackedInputAnalogCount,
                                  *framework::GetPlayerInput(p)->block, &packed[p]);
        benchmark::DoNotOptimize(packed[0].Data());
    };
    for (int n = 0; n < 10; ++n) frame(n);  // warm: maps and arrays at their size
    // From here until the restore, every allocation through this thread's engine allocator is
    // counted.
    orm::Allocator_c* previous = orm::SetThreadAllocator(&counter);
    // Counts timed frames, so the average divides by the same number of frames the counter saw.
    int n = 0;
    for (auto _ : state) frame(n++);
    // Restored before teardown, so shutdown allocations are not counted and the stack-held counter
    // is no longer installed when it goes away.
    orm::SetThreadAllocator(previous);
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(counter.count) / static_cast<double>(n ? n : 1));
    framework::UnregisterMouseInputReader(&reader);
    framework::ShutdownControllers();
}
BENCHMARK(BM_InputStage);

void BM_PlainSdlLoop(benchmark::State& state) {
    World world;
    // Opens controllers 0 and 1 on the pads World attached. World's destructor closes them through
    // Pads::Detach.
    for (int i = 0; i < 2; ++i) world.pads.controllers[i] = SDL_GameControllerOpen(i);
    int n = 0;
    for (auto _ : state) {
        PushFrameEvents(n++);
        SDL_Event e;
        // Only key-down events are counted. Every event is still drained so the queue does not
        // grow across frames.
        int keys = 0;
        while (SDL_PollEvent(&e)) keys += e.type == SDL_KEYDOWN;
        int sum = keys;
        // Every button and axis of both controllers is summed into sum, which DoNotOptimize
        // consumes so the reads are kept.
        for (SDL_GameController* c : world.pads.controllers) {
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
                sum += SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b));
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
                sum += SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainSdlLoop);

}  // namespace

BENCHMARK_MAIN();
