/*
 * Builds and runs the OpenGL device. Init needs a current context and GL 4.5, and sets
 * Direct3D-style clip conventions and debug output. It then registers three resource types, sizes
 * the state pools and makes the immediate context current before any display is started. The
 * factory methods wrap new objects in GfxRef. Blend, depth-stencil, raster and sampler states
 * first take a block from their pool and come back null when it is empty; GlReturnStateBlock gives
 * a block back. Shaders and textures load through the resource system when their type is
 * registered, and as private copies otherwise. The destructor releases fonts and the registered
 * types, shuts down the display and deletes the surface last.
 */
#include "engine/gfx/gl/gl_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/resource.h"
#include "engine/gfx/gfx_context.h"
#include "engine/window/gfx_window.h"

namespace orm {
namespace {

// Resource type ids for vertex shaders, pixel shaders and textures, in that order. They stay -1
// until Init registers them, and LoadThroughResources treats a negative id as having no resource
// system.
i32 g_types[3] = {-1, -1, -1};

constexpr const char* kGlFailureText = "Error initialising OpenGL. Try upgrading your graphics drivers.";
constexpr const char* kGlFailureCaption = "ERROR";

// With MARROWBRIGHT_GL_ERRORS=abort in the environment (the tests and the
// benchmarks set it) an error that GL reports ends the process at the call
// that caused it, so that no test passes over one.
bool GlErrorsAbort() {
    // The environment is read once, on the first call, and the answer is kept for the rest of the
    // process.
    static const bool abort = [] {
        const char* value = std::getenv("MARROWBRIGHT_GL_ERRORS");
        return value && std::strcmp(value, "abort") == 0;
    }();
    return abort;
}

// Only errors and high-severity messages are printed; other debug output is dropped. High-severity
// messages that are not errors never abort.
void APIENTRY DebugOutput(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) std::fprintf(stderr, "GL: %s\n", message);
    if (type == GL_DEBUG_TYPE_ERROR && GlErrorsAbort()) {
        std::fprintf(stderr, "GL: error reported with MARROWBRIGHT_GL_ERRORS=abort; aborting\n");
        std::abort();
    }
}

// A null name yields null before anything is made. Otherwise make() builds the object only when
// one is needed, and LoadFromFile decides whether it is kept.
template <typename T, typename Make>
GfxRef<T> LoadThroughResources(i32 type, const char* name, Make make) {
    ResourceSystem_c* resources = GetResourceSystem();
    if (!name) return nullptr;
    if (!resources || type < 0) {
        // No resource system (tools): load a private copy.
        auto object = GfxRef<T>::Adopt(make());
        return object->LoadFromFile(name) ? object : nullptr;
    }
    // The resource system gets a factory and a loader callback, and what it returns is wrapped
    // with Adopt.
    Resource_c* r = resources->LoadResource(
        type, name, [&]() -> Resource_c* { return make(); },
        [](Resource_c* res, const char* n) { return static_cast<T*>(res)->LoadFromFile(n); });
    return GfxRef<T>::Adopt(static_cast<T*>(r));
}

}  // namespace

i32 GlVertexShaderType() { return g_types[0]; }
i32 GlPixelShaderType() { return g_types[1]; }
i32 GlTextureType() { return g_types[2]; }

// A shader picks its id by stage, so vertex and pixel shaders are kept apart in the resource
// system.
i32 GlShader_c::GetTypeIndex() const { return IsVertex() ? g_types[0] : g_types[1]; }
i32 GlTexture_c::GetTypeIndex() const { return g_types[2]; }

// Nothing happens when the current device is not a GlDevice_c.
void GlReturnStateBlock(int pool) {
    if (auto* device = dynamic_cast<GlDevice_c*>(GetGfxDevice())) device->GiveBack(pool);
}

void ShowOpenGlFailure() {
    if (GfxWindow_c* window = GfxWindow_c::Get())
        window->ShowErrorBox(kGlFailureText, kGlFailureCaption);
    else
        std::fprintf(stderr, "%s: %s\n", kGlFailureCaption, kGlFailureText);
}

// On success the device comes back through GetGfxDevice rather than the local pointer. A failed
// Init deletes the device and returns null.
GfxDevice_c* GlDevice_c::Create(const GfxDeviceDesc_s& desc, GlSurface_i* surface) {
    auto* device = new GlDevice_c();
    if (!device->Init(desc, surface)) {
        delete device;
        return nullptr;
    }
    return GetGfxDevice();
}

bool GlDevice_c::Init(const GfxDeviceDesc_s& desc, GlSurface_i* surface) {
    m_surface = surface;
    // Every GL call below needs a current context, so a missing surface or a failed MakeCurrent
    // returns before any of them.
    if (!surface || !surface->MakeCurrent()) {
        std::fprintf(stderr, "OpenGL: the context cannot be made current\n");
        return false;
    }
    // epoxy reports the version as major times ten plus minor. For example, 4.3 gives 43, fails
    // the check and is printed as "4.3".
    if (const int version = epoxy_gl_version(); version < 45) {
        std::fprintf(stderr, "OpenGL %d.%d: the engine needs 4.5\n", version / 10, version % 10);
        return false;
    }
    SetGlThread();
    // The names data expects: shader resources are named for Direct3D 11.
    m_shaderDialect = "d3d11";
    m_shaderExtension = ".fxc";
    // Direct3D's conventions: row 0 at the top, depth 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    if (glDebugMessageCallback) {
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output is turned on only in abort mode, so the abort in DebugOutput fires
        // inside the call that caused the error.
        if (GlErrorsAbort()) glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(DebugOutput, nullptr);
    }
    if (ResourceSystem_c* resources = GetResourceSystem()) {
        const char* names[3] = {"GlVertexShader_c", "GlPixelShader_c", "GlTexture_c"};
        // A failed registration (a negative id) leaves the earlier global id in place.
        // m_resourceTypes records the ids this device releases on destruction.
        for (int i = 0; i < 3; ++i) {
            const i32 t = resources->RegisterType(names[i]);
            if (t >= 0) g_types[i] = t;
            m_resourceTypes[i] = g_types[i];
        }
    }
    m_blendPool.Init(desc.blendPoolSize);
    m_samplerPool.Init(desc.samplerPoolSize);
    m_depthStencilPool.Init(desc.depthStencilPoolSize);
    m_rasterPool.Init(desc.rasterPoolSize);
    m_featureLevel = kFeatureLevel11_0;
    m_vertexBindingCount = 14;
    m_pixelBindingCount = 14;
    m_caps[0] = 1;
    m_caps[1] = 1;

    // The immediate context is made current before the display is created. A headless device never
    // gets a display.
    m_immediate = new GlDeviceContext_c();
    m_immediateContext = GfxRef<GfxContext_c>(new GfxContext_c(m_immediate));
    m_immediateContext->MakeCurrent();

    if (!desc.headless) {
        auto* display = new GlDisplay_c(surface);
        m_display = display;
        // On failure m_display is already set, so when Create deletes the device the destructor
        // still shuts the display down.
        if (!display->Init(desc.display)) {
            std::fprintf(stderr, "OpenGL: the display cannot be started\n");
            return false;
        }
    }
    InhibitScreenSaver();
    return true;
}

GlDevice_c::~GlDevice_c() {
    m_immediateContext = nullptr;
    if (ResourceSystem_c* resources = GetResourceSystem()) {
        // Fonts hold this device's page textures and programs: they go first
        // (while the context is current), so that a device made later loads
        // its own instead of finding these, whose GL names mean nothing there.
        const i32 fonts = resources->FindType("Font");
        if (fonts >= 0) resources->ReleaseType(fonts);
        // Types are released in reverse order of registration: textures, then pixel shaders, then
        // vertex shaders.
        for (int i = 2; i >= 0; --i)
            if (m_resourceTypes[i] >= 0) resources->ReleaseType(m_resourceTypes[i]);
    }
    if (m_display) m_display->Shutdown();
    delete m_display;
    m_display = nullptr;
    // The base part frees the caches; the context goes with the surface, and
    // with it every GL name: a device object still held somewhere (a static
    // released at the program's end) lets its names go without calling GL.
    ClearGlThread();
    delete m_surface;
    m_surface = nullptr;
}

// Any pool number not named here, including the sampler pool's, gives back to the sampler pool.
void GlDevice_c::GiveBack(int pool) {
    switch (pool) {
        case kPoolBlend:
            m_blendPool.Give();
            break;
        case kPoolDepthStencil:
            m_depthStencilPool.Give();
            break;
        case kPoolRaster:
            m_rasterPool.Give();
            break;
        default:
            m_samplerPool.Give();
            break;
    }
}

GfxRef<GfxContext_c> GlDevice_c::CreateContext(void*) {
    return GfxRef<GfxContext_c>(new GfxContext_c(new GlRecordingContext_c()));
}

GfxRef<FrameBuffer_c> GlDevice_c::CreateFrameBuffer(const FrameBufferDesc_s& desc) {
    return GfxRef<FrameBuffer_c>(new GlFrameBuffer_c(desc));
}

GfxRef<ColourSurface_c> GlDevice_c::CreateColourSurface(const ColourSurfaceDesc_s& desc) {
    GfxRef<ColourSurface_c> s(new GlColourSurface_c());
    return s->Create(desc) ? s : nullptr;
}

GfxRef<ColourSurface_c> GlDevice_c::CreateColourSurfaceFrom(Texture_c* texture) {
    if (!texture) return nullptr;
    GfxRef<ColourSurface_c> s(new GlColourSurface_c());
    return s->SetTexture(texture) ? s : nullptr;
}

GfxRef<DepthStencilSurface_c> GlDevice_c::CreateDepthStencilSurface(const DepthSurfaceDesc_s& desc) {
    GfxRef<DepthStencilSurface_c> s(new GlDepthStencilSurface_c());
    return s->Create(desc) ? s : nullptr;
}

GfxRef<DepthStencilSurface_c> GlDevice_c::CreateDepthStencilSurfaceFor(Texture_c* texture) {
    if (!texture) return nullptr;
    GfxRef<DepthStencilSurface_c> s(new GlDepthStencilSurface_c());
    return s->SetTexture(texture) ? s : nullptr;
}

GfxRef<BlendState_c> GlDevice_c::CreateBlendStates(const BlendStateDesc_s& desc, u32 targetCount) {
    // The pool block is taken before the state is built, so an exhausted pool yields null without
    // building anything. The target count is capped at 8, the number of per-target blend slots.
    if (!m_blendPool.Take()) return nullptr;
    return GfxRef<BlendState_c>(new GlBlendState_c(desc, std::min<u32>(targetCount, 8)));
}

GfxRef<DepthStencilState_c> GlDevice_c::CreateDepthStencilState(const DepthStencilStateDesc_s& desc) {
    if (!m_depthStencilPool.Take()) return nullptr;
    return GfxRef<DepthStencilState_c>(new GlDepthStencilState_c(desc));
}

GfxRef<RasterState_c> GlDevice_c::CreateRasterState(const RasterStateDesc_s& desc) {
    if (!m_rasterPool.Take()) return nullptr;
    return GfxRef<RasterState_c>(new GlRasterState_c(desc));
}

GfxRef<SamplerState_c> GlDevice_c::CreateSamplerState(const TextureBinding_s& desc) {
    // Textures of one sampling setup share its native sampler; only a new
    // setup takes a block of the pool.
    std::shared_ptr<GlSamplerSetup_c> setup = m_samplerSetups->Acquire(desc, [this] { return m_samplerPool.Take(); });
    if (!setup) {
        // A texture bound without its sampler would silently vanish.
        std::fprintf(stderr, "gfx: sampler-state pool exhausted; texture not bound\n");
        return nullptr;
    }
    return GfxRef<SamplerState_c>(new GlSamplerState_c(desc, std::move(setup)));
}

GfxRef<VertexArray_c> GlDevice_c::CreateVertexArray(const VertexArrayDesc_s& desc) {
    return GfxRef<VertexArray_c>(new GlVertexArray_c(desc));
}

GfxRef<GfxBuffer_c> GlDevice_c::CreateBuffer(const GfxBufferDesc_s& desc) {
    // Types past kBufferPixel are rejected with null. Pixel buffers go to their own class, which
    // ignores the description.
    if (desc.type == kBufferPixel) return CreatePixelBuffer(desc);
    if (desc.type > kBufferPixel) return nullptr;
    return GfxRef<GfxBuffer_c>(new GlBuffer_c(desc));
}

GfxRef<GfxBuffer_c> GlDevice_c::CreatePixelBuffer(const GfxBufferDesc_s&) {
    return GfxRef<GfxBuffer_c>(new GlPixelBuffer_c());
}

GfxRef<Texture_c> GlDevice_c::CreateTexture() { return GfxRef<Texture_c>::Adopt(new GlTexture_c()); }

GfxRef<Shader_c> GlDevice_c::LoadVertexShader(const char* name) {
    return LoadThroughResources<Shader_c>(g_types[0], name, [] { return new GlShader_c(true); });
}

GfxRef<Shader_c> GlDevice_c::LoadPixelShader(const char* name) {
    return LoadThroughResources<Shader_c>(g_types[1], name, [] { return new GlShader_c(false); });
}

GfxRef<Texture_c> GlDevice_c::LoadTexture(const char* name) {
    return LoadThroughResources<Texture_c>(g_types[2], name, [] { return new GlTexture_c(); });
}

GfxRef<VertexState_c> GlDevice_c::CreateVertexState(const VertexStateDesc_s& desc) {
    return GfxRef<VertexState_c>(new GlVertexState_c(desc));
}

GfxRef<PixelState_c> GlDevice_c::CreatePixelState(const PixelStateDesc_s& desc) {
    return GfxRef<PixelState_c>(new GlPixelState_c(desc));
}

GfxRef<GfxTimeQuery_c> GlDevice_c::CreateTimeQuery() { return GfxRef<GfxTimeQuery_c>(new GlTimeQuery_c()); }

GfxRef<CommandList_c> GlDevice_c::CreateCommandList() { return GfxRef<CommandList_c>(new GlCommandList_c()); }

bool GlDevice_c::IsMultisampleSupported(u32 format, u32 sampleMode) {
    // A sample mode of 1 asks for 2 samples; every other mode asks for 4.
    return GlSupportsSamples(GlInternalFormat(format), sampleMode == 1 ? 2 : 4);
}

GfxRef<VertexDeclaration_c> GlDevice_c::CreateVertexDeclarationObject() {
    return GfxRef<VertexDeclaration_c>(new VertexDeclaration_c());
}

GfxRef<ShaderProgram_c> GlDevice_c::CreateShaderProgram(Shader_c* vertexShader, Shader_c* pixelShader) {
    GfxRef<ShaderProgram_c> program(new GlShaderProgram_c(vertexShader, pixelShader));
    // The constant buffers are built at creation, before any caller gets the program.
    program->BuildConstantBuffers();
    return program;
}

}  // namespace orm
