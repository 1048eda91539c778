#include "app/Kiln/cpp/effects/post_effects_bind.h"

#include "app/Kiln/cpp/effects/post_effects.h"
#include "lib/varrow_misc/ortho_view.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace {

using kiln::PostEffectPaperOverlay;
using kiln::PostEffectScreenCurve;
using kiln::PostEffectVignette;
using kiln::PostEffectWater;

// A vector argument's first two components, taken without a type check.
using varrow_misc::ArgVectorXY;

#define SELF_OR_FAIL(Type, signature)                 \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Type* self = args.Self<Type>();                   \
    if (!self) return GM_EXCEPTION

template <class T>
int gmNew(gmThread* thread) {
    common::StrongHandle<T> object(new T());
    StrongWrapper<T>::Push(thread, object.Get());
    return GM_OK;
}

// A size setter: the object's member taking the vector's x and y.
template <class T, void (T::*Set)(f32, f32)>
int gmSetSize(gmThread* thread) {
    SELF_OR_FAIL(T, "SetSize( size )");
    f32 x, y;
    ArgVectorXY(thread, 0, x, y);
    (self->*Set)(x, y);
    return GM_OK;
}

// An overlay's Draw( camera ).
template <class T>
int gmDrawWithCamera(gmThread* thread) {
    SELF_OR_FAIL(T, "Draw( camera )");
    plexa2d::OrthoView* camera = nullptr;
    if (!args.Object(0, "camera", camera)) return GM_EXCEPTION;
    self->Draw(*camera);
    return GM_OK;
}

// --- PostEffectScreenCurve ----------------------------------------------------------

int gmPostEffectScreenCurveGenerateVertices(gmThread* thread) {
    SELF_OR_FAIL(PostEffectScreenCurve, "GenerateVertices( vram, size, a_angle, segments )");
    // The video-memory manager (argument 0) is accepted; the buffer comes from
    // the device.
    f32 w, h, angle;
    ArgVectorXY(thread, 1, w, h);
    if (!args.FloatOrInt(2, "a_angle", angle)) return GM_EXCEPTION;
    self->GenerateVertices(w, h, angle, varrow_misc::ArgWord(thread, 3));
    return GM_OK;
}

int gmPostEffectScreenCurveDraw(gmThread* thread) {
    SELF_OR_FAIL(PostEffectScreenCurve, "Draw()");
    self->Draw();
    return GM_OK;
}

int gmPostEffectScreenCurveRelease(gmThread* thread) {
    SELF_OR_FAIL(PostEffectScreenCurve, "Release()");
    self->Release();
    return GM_OK;
}

// --- PostEffectVignette -------------------------------------------------------------

int gmPostEffectVignetteDraw(gmThread* thread) {
    SELF_OR_FAIL(PostEffectVignette, "Draw( p0, p1 )");
    f32 x0, y0, x1, y1;
    ArgVectorXY(thread, 0, x0, y0);
    ArgVectorXY(thread, 1, x1, y1);
    self->Draw(x0, y0, x1, y1);
    return GM_OK;
}

#define RECORD(Class, name, function) \
    gmBindingRecord { &function, GM_BIND_METHOD, name, 0, GM_BIND_FUNCTION, "gm" #Class name, __FILE__, __LINE__ }

const gmBindingRecord kPaperRecords[] = {
    RECORD(PostEffectPaperOverlay, "SetPaperTextureSize",
           (gmSetSize<PostEffectPaperOverlay, &PostEffectPaperOverlay::SetPaperTextureSize>)),
    RECORD(PostEffectPaperOverlay, "SetScreenSize",
           (gmSetSize<PostEffectPaperOverlay, &PostEffectPaperOverlay::SetScreenSize>)),
    RECORD(PostEffectPaperOverlay, "Draw", gmDrawWithCamera<PostEffectPaperOverlay>),
};
const gmBindingRecord kVignetteRecords[] = {
    RECORD(PostEffectVignette, "SetVignetteTextureSize",
           (gmSetSize<PostEffectVignette, &PostEffectVignette::SetVignetteTextureSize>)),
    RECORD(PostEffectVignette, "SetScreenSize", (gmSetSize<PostEffectVignette, &PostEffectVignette::SetScreenSize>)),
    RECORD(PostEffectVignette, "Draw", gmPostEffectVignetteDraw),
};
const gmBindingRecord kCurveRecords[] = {
    RECORD(PostEffectScreenCurve, "GenerateVertices", gmPostEffectScreenCurveGenerateVertices),
    RECORD(PostEffectScreenCurve, "Draw", gmPostEffectScreenCurveDraw),
    RECORD(PostEffectScreenCurve, "Release", gmPostEffectScreenCurveRelease),
};
const gmBindingRecord kWaterRecords[] = {
    RECORD(PostEffectWater, "SetScreenSize", (gmSetSize<PostEffectWater, &PostEffectWater::SetScreenSize>)),
    RECORD(PostEffectWater, "SetNormalTextureSize",
           (gmSetSize<PostEffectWater, &PostEffectWater::SetNormalTextureSize>)),
    RECORD(PostEffectWater, "Draw", gmDrawWithCamera<PostEffectWater>),
};

template <size_t N>
constexpr gmBindingClass ClassOf(const char* name, const gmBindingRecord (&records)[N]) {
    return gmBindingClass{name, "K", records, int(N)};
}

const gmBindingClass kPaperClass = ClassOf("PostEffectPaperOverlay", kPaperRecords);
const gmBindingClass kVignetteClass = ClassOf("PostEffectVignette", kVignetteRecords);
const gmBindingClass kCurveClass = ClassOf("PostEffectScreenCurve", kCurveRecords);
const gmBindingClass kWaterClass = ClassOf("PostEffectWater", kWaterRecords);

}  // namespace

void gmRegisterPostEffectLib(gmMachine* machine) {
    StrongWrapper<PostEffectPaperOverlay>::Register(machine, kPaperClass, &gmNew<PostEffectPaperOverlay>);
    StrongWrapper<PostEffectVignette>::Register(machine, kVignetteClass, &gmNew<PostEffectVignette>);
    StrongWrapper<PostEffectScreenCurve>::Register(machine, kCurveClass, &gmNew<PostEffectScreenCurve>);
    StrongWrapper<PostEffectWater>::Register(machine, kWaterClass, &gmNew<PostEffectWater>);
}
