// The application interface every program of the system implements, and the
// frame-time samplers it keeps.
#pragma once
#include "engine/core/types.h"
#include "engine/framework/time_sampler.h"

namespace framework {

class BaseApp {
public:
    BaseApp() : m_frameSampler(10), m_longSampler(600), m_renderSampler(10) {}
    virtual ~BaseApp() = default;

    // Creates what the application needs before the first frame.
    virtual bool Init() { return true; }
    virtual bool Shutdown() { return true; }
    virtual void PreFrame() {}
    virtual void Hook() {}
    virtual void OnResize(i32 width, i32 height) { (void)width, (void)height; }
    // One frame of the application: update and draw.
    virtual void Frame() {}
    virtual void EndFrame() {}
    virtual void ResetThreadRenderState() {}
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
    virtual int GetFullscreenWidth() = 0;
    virtual int GetFullscreenHeight() = 0;
    virtual void Hook1(void* arg) { (void)arg; }
    virtual f32 GetAverageFrameTime() { return m_frameSampler.GetAverage(); }
    virtual f32 GetLongAverageFrameTime() { return m_longSampler.GetAverage(); }
    virtual f32 GetAverageRenderTime() { return m_renderSampler.GetAverage(); }

    // Ends the loop after the frame in progress.
    void RequestQuit() { m_quit = true; }
    bool IsQuitRequested() const { return m_quit; }

    TimeSampler& GetFrameSampler() { return m_frameSampler; }
    TimeSampler& GetLongSampler() { return m_longSampler; }
    TimeSampler& GetRenderSampler() { return m_renderSampler; }

protected:
    bool m_quit = false;
    bool m_started = false;
    TimeSampler m_frameSampler;
    TimeSampler m_longSampler;
    TimeSampler m_renderSampler;
};

}  // namespace framework
