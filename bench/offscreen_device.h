// An OpenGL device on an offscreen surface of the given size with vsync off,
// as the frame benchmarks draw on; null when the machine gives no OpenGL
// context. `surface`, when given, receives the surface the device draws on.
#pragma once
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"

inline orm::GfxDevice_c* CreateOffscreenBenchDevice(int width, int height, orm::GlSurface_i** surface = nullptr) {
    orm::GlSurface_i* gl = orm::CreateOffscreenGlSurface(width, height);
    if (surface) *surface = gl;
    if (!gl) return nullptr;
    orm::GfxDeviceDesc_s desc;
    desc.display.vsyncInterval = 0;
    return orm::GlDevice_c::Create(desc, gl);
}
