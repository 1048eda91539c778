// Script functions that several drawable types share: those of their infos
// (render pass, shaders and modes) for the info class T, and the per-drawable
// shader vectors for the drawable class T. Modes index the preset render-state
// tables and vector indices run 0..2, so other values are refused.
#pragma once
#include "lib/varrow_display/drawable.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

#include <cstring>

namespace plexa2d {

// T is an info class. It must have renderPass, vertexShader and fragmentShader, and the shader
// setters, and it must derive from SimpleBindableObject so that SetMode can reach the mode fields.
// Every function takes its object from the call's this, returns GM_EXCEPTION when that object is
// missing or of another class, and writes only after all checks pass.
template <class T>
struct InfoBind {
    static T* Self(const gmBindArgs& args) { return args.Self<T>(); }

    static int SetRenderPass(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("SetRenderPass( pass )"));
        T* self = Self(args);
        i32 pass = 0;
        if (!self || !args.Int(0, "pass", pass)) return GM_EXCEPTION;
        // The range comes from SpriteMng::kPasses, but the error text hard-codes 0 to 3. The two
        // must be changed together. Only the field is written here.
        if (pass < 0 || pass >= SpriteMng::kPasses) return args.Error("render pass %d outside 0 to 3", pass);
        self->renderPass = pass;
        return GM_OK;
    }

    static int GetRenderPass(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("GetRenderPass()"));
        T* self = Self(args);
        if (!self) return GM_EXCEPTION;
        thread->PushInt(self->renderPass);
        return GM_OK;
    }

    static int SetVertBin(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("SetVertBin( vertexProgram )"));
        T* self = Self(args);
        cg_internal::VertexProgram* program = nullptr;
        // The final true lets the script pass null, so program stays nullptr and SetVertexShader
        // receives null to clear the program.
        if (!self || !args.Object(0, "vertexProgram", program, true)) return GM_EXCEPTION;
        self->SetVertexShader(program);
        return GM_OK;
    }

    // The type is read and must be an int, but its value is not checked here. The call is refused
    // unless both vertexShader and fragmentShader are already non-null. This means SetVertBin and
    // SetFragBin with real programs must come first, and a later SetVertBin(null) makes this call
    // fail again.
    static int SetShaderUpdateType(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("SetShaderUpdateType( type )"));
        T* self = Self(args);
        i32 type = 0;
        if (!self || !args.Int(0, "type", type)) return GM_EXCEPTION;
        if (!self->vertexShader || !self->fragmentShader)
            return args.Error("SetShaderUpdateType needs both shaders (SetVertBin and SetFragBin) first");
        self->SetShaderUpdateType(type);
        return GM_OK;
    }

    static int GetVertBin(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("GetVertBin()"));
        T* self = Self(args);
        if (!self) return GM_EXCEPTION;
        // The pushed value may be null when no program is set.
        StrongWrapper<cg_internal::VertexProgram>::Push(thread, self->vertexShader.Get());
        return GM_OK;
    }

    static int SetFragBin(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("SetFragBin( fragmentProgram )"));
        T* self = Self(args);
        cg_internal::FragmentProgram* program = nullptr;
        if (!self || !args.Object(0, "fragmentProgram", program, true)) return GM_EXCEPTION;
        self->SetFragmentShader(program);
        return GM_OK;
    }

    static int GetFragBin(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("GetFragBin()"));
        T* self = Self(args);
        if (!self) return GM_EXCEPTION;
        StrongWrapper<cg_internal::FragmentProgram>::Push(thread, self->fragmentShader.Get());
        return GM_OK;
    }

    // Shared by all four mode setters. The signature is passed in and the bind site is this line,
    // so error reports point here rather than at the one-line wrappers. The pointer to member
    // selects which SimpleBindableObject field receives the mode. A mode must satisfy 0 <= mode <
    // limit.
    static int SetMode(gmThread* thread, const char* signature, i32 SimpleBindableObject::*field, i32 limit) {
        gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
        T* self = Self(args);
        i32 mode = 0;
        if (!self || !args.Int(0, "mode", mode)) return GM_EXCEPTION;
        if (mode < 0 || mode >= limit) return args.Error("mode %d outside 0 to %d", mode, limit - 1);
        static_cast<SimpleBindableObject*>(self)->*field = mode;
        return GM_OK;
    }

    static int SetBlendMode(gmThread* t) {
        return SetMode(t, "SetBlendMode( mode )", &SimpleBindableObject::blendMode, kModeCount);
    }
    static int SetDepthMode(gmThread* t) {
        return SetMode(t, "SetDepthMode( mode )", &SimpleBindableObject::depthMode, kModeCount);
    }
    static int SetMaskMode(gmThread* t) {
        return SetMode(t, "SetMaskMode( mode )", &SimpleBindableObject::maskMode, kModeCount);
    }
    // Alpha mode has its own limit of 2. For example, mode 1 is stored, while mode 2 is refused
    // with "mode 2 outside 0 to 1".
    static int SetAlphaMode(gmThread* t) { return SetMode(t, "SetAlphaMode( mode )", &SimpleBindableObject::alphaMode, 2); }
};

// T is a drawable class whose vertexVectors has at least three rows of four floats. These rows are
// what its info's shader update type can hand to the vertex program.
template <class T>
struct VertVecBind {
    // The vector index: 0..2.
    static bool Index(const gmBindArgs& args, i32& index) {
        // Argument 0 must be an int in 0 to 2. args.Error reports an out-of-range value and its
        // return value is dropped. The false result makes the caller return GM_EXCEPTION, so a bad
        // index never reaches vertexVectors.
        if (!args.Int(0, "index", index)) return false;
        if (index < 0 || index > 2) {
            args.Error("vector index %d outside 0 to 2", index);
            return false;
        }
        return true;
    }

    static int SetVertVec(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("SetVertVec( index, vector4 )"));
        T* self = args.Self<T>();
        i32 index = 0;
        if (!self || !Index(args, index)) return GM_EXCEPTION;
        // gmGetVector4 writes straight into the chosen row. The error names argument 1 as "vec".
        if (!gmGetVector4(args.Arg(1), self->vertexVectors[index]))
            return args.Error("Expecting param %d (%s) as vector4", 1, "vec");
        return GM_OK;
    }

    // Both vectors lose their z, and only their x and y are kept. For example, a (1,2,9) and b
    // (3,4,7) give the row (1,2,3,4).
    static int SetVertVecV2(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("SetVertVecV2( index, a, b )"));
        T* self = args.Self<T>();
        i32 index = 0;
        f32 a[3], b[3];
        if (!self || !Index(args, index) || !args.Vector(1, "a", a[0], a[1], a[2]) ||
            !args.Vector(2, "b", b[0], b[1], b[2]))
            return GM_EXCEPTION;
        const f32 v[4] = {a[0], a[1], b[0], b[1]};
        // The row is built in a local array and copied only after every argument has been read, so
        // a failed read leaves the stored vector unchanged.
        std::memcpy(self->vertexVectors[index], v, sizeof v);
        return GM_OK;
    }

    static int SetVertVecF(gmThread* thread) {
        gmBindArgs args(thread, GM_BIND_SITE("SetVertVecF( index, x, y, z, w )"));
        T* self = args.Self<T>();
        i32 index = 0;
        if (!self || !Index(args, index)) return GM_EXCEPTION;
        // Arguments 1 to 4 go through RawFloat into x, y, z and w in order. Unlike the other
        // setters, no per-argument check or error is made here.
        for (int i = 0; i < 4; ++i) self->vertexVectors[index][i] = RawFloat(args.Arg(1 + i));
        return GM_OK;
    }
};

// The reference rows of the functions above, for the files that bind them.
#define INFO_MODE_REFUSED " A mode outside its range or a value of another kind is an error and the call fails."
// Expands to comma-separated gmDocRow initialisers with no trailing comma. A file that binds these
// functions places the macro inside its own reference array and adds the separators around it.
#define INFO_BIND_DOC_ROWS                                                                                       \
    {"SetRenderPass", "pass: int -- 0 to 3", "nothing",                                                         \
     "Puts the info's drawables in one of the manager's four passes (`SpriteMng.Draw( pass )`); tell managers "  \
     "with `NotifyRenderPassChanged` afterwards. A pass outside 0 to 3 or a value of another kind is an error "   \
     "and the call fails."},                                                                                    \
    {"GetRenderPass", "", "int -- 0 to 3", "The info's render pass (0 when new)."},                             \
    {"SetVertBin", "vertexProgram: VertexProgram or null -- the program, null for none", "nothing",                                           \
     "Sets the vertex program the info's drawables are drawn with. A value of another kind is an error and the "  \
     "call fails."},                                                                                            \
    {"SetFragBin", "fragmentProgram: FragmentProgram or null -- the program, null for none", "nothing",                                       \
     "Sets the fragment program the info's drawables are drawn with. Drawing them binds the program and writes " \
     "nothing into the fragment stage's constants: what is set on the program (`SetParamFloat4` and kin) reaches " \
     "it at a `ShaderProgram`'s `Begin`, so draw between `Begin` and `End` of a `ShaderProgram` made of the "      \
     "info's two programs; otherwise the program reads what the last `Begin` or `Shader.Bind` left there (see "  \
     "drawing.md, Own shaders). A value of another kind is an error and the call fails."},                       \
    {"SetBlendMode", "mode: int -- g_SPRITE_BLENDMODE_NONE, _BLEND or _ADDITIVE (0 to 2)", "nothing",             \
     "Sets how the info's drawables blend with what is below." INFO_MODE_REFUSED},                              \
    {"SetDepthMode", "mode: int -- g_SPRITE_DEPTHMODE_NONE, _READ or _READ_WRITE (0 to 2)", "nothing",            \
     "Sets whether the info's drawables test and write depth." INFO_MODE_REFUSED},                              \
    {"SetMaskMode", "mode: int -- g_SPRITE_MASKMODE_NONE, _RGB or _RGBA (0 to 2)", "nothing",                     \
     "Sets which colour channels the info's drawables write." INFO_MODE_REFUSED},                               \
    {"SetAlphaMode", "mode: int -- g_SPRITE_ALPHAMODE_NONE or _GREATER (0 or 1)", "nothing",                      \
     "Sets whether pixels of zero alpha are dropped." INFO_MODE_REFUSED},                                       \
    {"SetShaderUpdateType",                                                                                     \
     "type: int -- g_SPRITE_SHADER_UPDATE_NONE (0) or g_SPRITE_SHADER_UPDATE_VECS (1: each drawable's "           \
     "SetVertVec vectors reach the vertex program's Vec0 to Vec2)",                                               \
     "nothing",                                                                                                 \
     "Builds the info's program from its two shaders and sets whether drawables hand their own vectors to it "   \
     "(which draws them one by one). Calling it before `SetVertBin` and `SetFragBin`, or a value of another "    \
     "kind, is an error and the call fails."}
// The getter rows are kept apart from INFO_BIND_DOC_ROWS, so a file can list the setters with or
// without GetVertBin and GetFragBin.
#define INFO_BIN_GETTER_DOC_ROWS                                                                                 \
    {"GetVertBin", "", "VertexProgram or null", "The info's vertex program."},                                  \
    {"GetFragBin", "", "FragmentProgram or null", "The info's fragment program."}
// Appended to the three vector rows below. The 0 to 2 range must match the check in
// VertVecBind::Index.
#define VERT_VEC_INDEX_REFUSED " An index outside 0 to 2 or a value of another kind is an error and the call fails."
// Like the other row macros, this expands to comma-separated rows for the array of whichever file
// binds VertVecBind.
#define VERT_VEC_DOC_ROWS                                                                                        \
    {"SetVertVec", "index: int -- 0 to 2, the program's Vec0 to Vec2; vec: vector4 -- the four values (x, y, z, w) as given", "nothing",                 \
     "Sets one of the drawable's own vectors for its vertex program (used when its info's shader update type "   \
     "is g_SPRITE_SHADER_UPDATE_VECS)." VERT_VEC_INDEX_REFUSED},                                                \
    {"SetVertVecV2", "index: int -- 0 to 2; a: vector -- gives x and y; b: vector -- gives z and w", "nothing",   \
     "Sets one of the drawable's own vectors to (a.x, a.y, b.x, b.y)." VERT_VEC_INDEX_REFUSED},                  \
    {"SetVertVecF",                                                                                             \
     "index: int -- 0 to 2; x: float -- an int counts as its value; y: float -- the same for y; "          \
     "z: float -- the same for z; w: float -- the same for w",                                                                                      \
     "nothing", "Sets one of the drawable's own vectors from four numbers." VERT_VEC_INDEX_REFUSED}

}  // namespace plexa2d
