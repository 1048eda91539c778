/*
 * Exposes the four post-effect classes to the script machine. Each script method is a small
 * function that takes self and its arguments through gmBindArgs, calls the C++ method and returns
 * GM_OK, or GM_EXCEPTION when self or an argument is rejected. The record tables tie script names
 * to these functions, ClassOf wraps each table as a class under K, and gmRegisterPostEffectLib
 * registers each class with its constructor. The rest of the file fills the script reference from
 * the GM_DOC tables.
 */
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

// Declares args and self in the caller's scope so the body can use both. It needs a gmThread*
// named thread and leaves the final semicolon to the call site; a null self ends the call with
// GM_EXCEPTION.
#define SELF_OR_FAIL(Type, signature)                 \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Type* self = args.Self<Type>();                   \
    if (!self) return GM_EXCEPTION

template <class T>
int gmNew(gmThread* thread) {
    // The object is default-constructed, so overlays start with both sizes 0 and the curve starts
    // without a mesh.
    common::StrongHandle<T> object(new T());
    StrongWrapper<T>::Push(thread, object.Get());
    return GM_OK;
}

// A size setter: the object's member taking the vector's x and y.
template <class T, void (T::*Set)(f32, f32)>
int gmSetSize(gmThread* thread) {
    // Each setter gets its own instantiation: the member pointer is a template argument, so every
    // record points at a plain function of its own.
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
    // Object fails for anything that is not an OrthoView, so camera is set before it is
    // dereferenced.
    if (!args.Object(0, "camera", camera)) return GM_EXCEPTION;
    self->Draw(*camera);
    return GM_OK;
}

// --- PostEffectScreenCurve ----------------------------------------------------------

int gmPostEffectScreenCurveGenerateVertices(gmThread* thread) {
    // The signature lists four arguments, but only arguments 1 to 3 are read.
    SELF_OR_FAIL(PostEffectScreenCurve, "GenerateVertices( vram, size, a_angle, segments )");
    // The video-memory manager (argument 0) is accepted; the buffer comes from
    // the device.
    f32 w, h, angle;
    ArgVectorXY(thread, 1, w, h);
    i32 segments;
    // The angle may come as a float or an int. Either check failing returns before
    // GenerateVertices, so the existing mesh stays.
    if (!args.FloatOrInt(2, "a_angle", angle) || !args.Int(3, "segments", segments)) return GM_EXCEPTION;
    self->GenerateVertices(w, h, angle, segments);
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
    // The two corners need not be ordered; they go to Draw as they stand.
    ArgVectorXY(thread, 0, x0, y0);
    ArgVectorXY(thread, 1, x1, y1);
    self->Draw(x0, y0, x1, y1);
    return GM_OK;
}

// Builds one binding record. "gm" #Class name joins adjacent string literals, so the vignette's
// Draw is recorded as "gmPostEffectVignetteDraw", along with __FILE__ and __LINE__ of the use.
#define RECORD(Class, name, function) \
    gmBindingRecord { &function, GM_BIND_METHOD, name, 0, GM_BIND_FUNCTION, "gm" #Class name, __FILE__, __LINE__ }

// Template arguments containing a comma are parenthesised, or the preprocessor would split them
// into separate macro arguments.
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
// The names in these tables are the method names scripts call.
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

// N is deduced from the array, so a class's method count always matches its table; K is the table
// the constructors are documented under.
template <size_t N>
constexpr gmBindingClass ClassOf(const char* name, const gmBindingRecord (&records)[N]) {
    return gmBindingClass{name, "K", records, int(N)};
}

const gmBindingClass kPaperClass = ClassOf("PostEffectPaperOverlay", kPaperRecords);
const gmBindingClass kVignetteClass = ClassOf("PostEffectVignette", kVignetteRecords);
const gmBindingClass kCurveClass = ClassOf("PostEffectScreenCurve", kCurveRecords);
const gmBindingClass kWaterClass = ClassOf("PostEffectWater", kWaterRecords);

}  // namespace

// Each class is registered with its record table and with gmNew of its own type as the
// constructor.
void gmRegisterPostEffectLib(gmMachine* machine) {
    StrongWrapper<PostEffectPaperOverlay>::Register(machine, kPaperClass, &gmNew<PostEffectPaperOverlay>);
    StrongWrapper<PostEffectVignette>::Register(machine, kVignetteClass, &gmNew<PostEffectVignette>);
    StrongWrapper<PostEffectScreenCurve>::Register(machine, kCurveClass, &gmNew<PostEffectScreenCurve>);
    StrongWrapper<PostEffectWater>::Register(machine, kWaterClass, &gmNew<PostEffectWater>);
}

#include "script/gmDoc.h"

// One reference page per script class; the text states each object's lifetime as the script sees
// it.
GM_DOC_TYPE_PAGE("PostEffectScreenCurve", "drawing",
                 "A mesh that bends a rectangular picture into a circular arc (a strip of quads between two arcs), "
                 "drawn with the shader and texture the script has bound.",
                 "Made by `K.NewPostEffectScreenCurve()` (empty until `GenerateVertices`); `Release` frees the mesh "
                 "(also done when it is collected).",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("PostEffectWater", "drawing",
                 "Draws one quad over the camera's visible world area, with texture coordinates in screen space (0-1) "
                 "and in world space (a texture repeating with the world), for a full-screen water effect; the "
                 "script binds the shader and textures first.",
                 "Made by `K.NewPostEffectWater()`; set both sizes before drawing. It goes when the last value "
                 "holding it is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("PostEffectVignette", "drawing",
                 "Draws one quad between two corners, with texture coordinates 0-1 over the quad and a second set "
                 "tiling a texture at its own pixel size over the screen; the script binds the shader and textures "
                 "first.",
                 "Made by `K.NewPostEffectVignette()`; set both sizes before drawing. It goes when the last value "
                 "holding it is collected.",
                 "geometry-and-effects.md");
GM_DOC_TYPE_PAGE("PostEffectPaperOverlay", "drawing",
                 "Draws one quad over the camera's visible world area, with texture coordinates in screen space (0-1) "
                 "and in world space (a paper texture repeating with the world); the script binds the shader and "
                 "textures first.",
                 "Made by `K.NewPostEffectPaperOverlay()`; set both sizes before drawing. It goes when the last value "
                 "holding it is collected.",
                 "geometry-and-effects.md");

// A row holds the name, arguments, return and description; what and the following literal join
// into one description string.
#define POST_SIZE_ROW(name, what) \
    {name, "size: vector -- (x, y), read as it stands", "nothing", what " Takes effect at the next `Draw`."}
// Both overlays pass an empty suffix, so their Draw rows read the same.
#define POST_CAMERA_DRAW_ROW(what)                                                                                \
    {"Draw", "camera: OrthoView -- gives the visible world area and the viewport", "nothing",                      \
     "Draws the quad covering the camera's visible world area" what ". A camera of another kind is an error and the " \
     "call fails."}
// The GenerateVertices row documents the vram argument that the binding skips.
const gmDocRow kScreenCurveDocs[] = {
    {"GenerateVertices",
     "vram: any (ignored) -- unused; size: vector -- width and height of the picture; a_angle: float or int -- the half arc "
     "in radians; segments: int -- quads along the arc",
     "nothing",
     "Builds the mesh anew: the picture's top corners turned by +angle and -angle about the bottom corners, texture "
     "coordinates 0-1 along and across the arc. An angle that is no number, or segments that are not an int, is an "
     "error, the mesh stays as it was and the call fails."},
    {"Draw", "", "nothing", "Draws the mesh as quads with the current shader and texture; nothing without a mesh."},
    {"Release", "", "nothing", "Frees the mesh and its vertex buffer."},
};
// Attaches the method rows to the script type of the same name.
GM_DOC_TYPE("PostEffectScreenCurve", kScreenCurveDocs);

const gmDocRow kWaterDocs[] = {
    POST_SIZE_ROW("SetScreenSize", "Sets the screen size in pixels, as the camera's viewport."),
    POST_SIZE_ROW("SetNormalTextureSize", "Sets the world distance (world units) one repeat of the normal texture covers."),
    POST_CAMERA_DRAW_ROW(""),
};
GM_DOC_TYPE("PostEffectWater", kWaterDocs);

const gmDocRow kVignetteDocs[] = {
    POST_SIZE_ROW("SetVignetteTextureSize", "Sets the vignette texture's size in pixels."),
    POST_SIZE_ROW("SetScreenSize", "Sets the screen size in pixels."),
    {"Draw", "p0: vector -- one corner, in the current drawing space; p1: vector -- the opposite corner", "nothing",
     "Draws the quad from p0 to p1 (corners read as they stand)."},
};
GM_DOC_TYPE("PostEffectVignette", kVignetteDocs);

const gmDocRow kPaperDocs[] = {
    POST_SIZE_ROW("SetPaperTextureSize", "Sets the world distance (world units) one repeat of the paper texture covers."),
    POST_SIZE_ROW("SetScreenSize", "Sets the screen size in pixels, as the camera's viewport."),
    POST_CAMERA_DRAW_ROW(""),
};
GM_DOC_TYPE("PostEffectPaperOverlay", kPaperDocs);
#undef POST_SIZE_ROW
#undef POST_CAMERA_DRAW_ROW

// The constructors, documented under K, the namespace ClassOf gives the classes.
const gmDocRow kPostEffectConstructorDocs[] = {
    {"NewPostEffectScreenCurve", "", "PostEffectScreenCurve", "A new screen curve without a mesh."},
    {"NewPostEffectWater", "", "PostEffectWater", "A new water overlay, both sizes 0."},
    {"NewPostEffectVignette", "", "PostEffectVignette", "A new vignette, both sizes 0."},
    {"NewPostEffectPaperOverlay", "", "PostEffectPaperOverlay", "A new paper overlay, both sizes 0."},
};
GM_DOC_TABLE("K", kPostEffectConstructorDocs);
