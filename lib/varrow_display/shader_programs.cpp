/*
 * Keeps, for each vertex or fragment program, lists of named parameters (vectors, globals,
 * matrices, textures) whose values scripts set and which are matched by name to the shader's
 * variables. Names live in zero-padded 16-byte buffers; Bind finds vector indices and hands matrix
 * and texture names to their holders, while globals are looked up once when registered. Upload
 * writes the stored values for the program's stage, and SetVector writes at once only while a
 * GlWrap is bound. ShaderProgram links a vertex and a fragment program when made, and its Begin
 * and End must bracket drawing, Begin refusing while the default constant buffers are mapped.
 */
#include "lib/varrow_display/shader_programs.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/core/std_string.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/glwrap.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace cg_internal {

// All 16 bytes are cleared first, so a short name is zero-padded and comparisons over the whole
// buffer work; a null name leaves it all zero and still returns true.
bool SetParameterName(char out[16], const char* name) {
    std::memset(out, 0, 16);
    if (!name) return true;
    const size_t n = std::strlen(name);
    // A name longer than kMaxParameterName returns false with the buffer left all zero.
    if (n > kMaxParameterName) return false;
    std::memcpy(out, name, n);
    return true;
}

// Each vector's shader index is looked up now; an index below 0 leaves hasVariable false, so
// Upload and SetVector skip that entry. Globals are not looked up again here.
void ProgramParameters::Bind(tyx::CgShader* owner) {
    for (ShaderParameterEntry& e : vectors) {
        e.index = owner->GetParameterIndex(e.name);
        e.owner = owner;
        e.hasVariable = e.index >= 0;
    }
    // Matrices and textures look themselves up by name through their holders.
    for (MatrixParameterEntry& e : matrices) e.holder.Bind(owner, e.name);
    for (TextureParameterEntry& e : textures) e.holder.Bind(owner, e.name);
}

// Returns the names of variables in the shader's first constant buffer that no vector, global or
// matrix entry has claimed; texture entries are not counted.
std::vector<std::string> ProgramParameters::UnboundVariables(const tyx::CgShader& owner) const {
    std::vector<std::string> out;
    orm::Shader_c* shader = owner.GetDeviceShader();
    const std::vector<orm::ConstantBufferLayout_s>* layouts = shader ? shader->GetConstantBufferLayouts() : nullptr;
    // No device shader, no layout list or an empty one gives an empty result.
    if (!layouts || layouts->empty()) return out;
    const std::vector<orm::ConstantBufferVariable_s>& variables = (*layouts)[0].variables;
    std::vector<bool> bound(variables.size(), false);
    // Indices outside the buffer's variable count are ignored instead of marked.
    auto take = [&bound](i32 index) {
        if (index >= 0 && size_t(index) < bound.size()) bound[size_t(index)] = true;
    };
    for (const ShaderParameterEntry& e : vectors) take(e.hasVariable ? e.index : -1);
    for (const ShaderParameterEntry& e : globals) take(e.hasVariable ? e.index : -1);
    for (const MatrixParameterEntry& e : matrices) take(e.holder.index);
    for (size_t i = 0; i < variables.size(); ++i) {
        const char* name = variables[i].nameText;
        if (bound[i] || !name) continue;
        // The leading underscore is stripped so the names match how scripts register them.
        // Example: variables _MVP, _Tint and _Fog with MVP and Tint bound give just Fog.
        out.emplace_back(name[0] == '_' ? name + 1 : name);
    }
    return out;
}

void ProgramParameters::Upload(const tyx::CgShader* owner) const {
    const bool fragment = owner->IsFragment();
    // The vertex or fragment setter is picked once; both take an index and four floats.
    auto write = fragment ? &tyx::SetFragmentParameterVec4 : &tyx::SetVertexParameterVec4;
    // Entries whose name the shader lacks are skipped.
    for (const ShaderParameterEntry& e : vectors)
        if (e.hasVariable) write(e.index, e.value);
    for (const ShaderParameterEntry& e : globals)
        if (e.hasVariable) write(e.index, e.value);
    for (const MatrixParameterEntry& e : matrices) {
        if (fragment)
            e.holder.UploadFragmentMatrix();
        else
            e.holder.UploadVertexMatrix();
    }
    // Textures have no stage check; each holder applies its own binding.
    for (const TextureParameterEntry& e : textures) e.holder.Apply();
}

void ProgramParameters::SetVector(ShaderParameterEntry& entry, bool fragment, const f32 value[4]) {
    // The value is always kept, so a later Upload writes it even when it cannot be sent now.
    std::copy(value, value + 4, entry.value);
    // It goes to the device at once only with a found variable, an owner, and a GlWrap that owner
    // reports as bound.
    if (!entry.hasVariable || !entry.owner || !entry.owner->GetBoundGlWrap()) return;
    if (fragment)
        tyx::SetFragmentParameterVec4(entry.index, entry.value);
    else
        tyx::SetVertexParameterVec4(entry.index, entry.value);
}

void FragmentProgram::End() {
    // Texture units 0 up to the number of registered textures are unbound, one per entry, before
    // the base class ends.
    for (size_t unit = 0; unit < parameters.textures.size(); ++unit) tyx::TextureObject::Unbind(u32(unit));
    tyx::CgFragmentShader::End();
}

orm::GfxRef<orm::ShaderProgram_c> LinkPrograms(tyx::CgShader* vertex, tyx::CgShader* fragment) {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    // Null when there is no device or either program has no device shader, as with one never
    // loaded.
    if (!device || !vertex || !fragment || !vertex->GetDeviceShader() || !fragment->GetDeviceShader()) return nullptr;
    return device->GetShaderProgram(vertex->GetDeviceShader(), fragment->GetDeviceShader());
}

ShaderProgram::ShaderProgram(VertexProgram* v, FragmentProgram* f) : vertex(v), fragment(f) {
    // Linking happens once, here, from the device shaders the two programs hold at this moment.
    program = LinkPrograms(v, f);
}

bool ShaderProgram::Begin() {
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // With no context or GlWrap nothing is bound, and Begin still reports success.
    if (!ctx || !wrap) return true;
    // One pair of default buffers a thread: a second program waits for End.
    if (ctx->GetVertexBinding(0).mapped || ctx->GetPixelBinding(0).mapped) return false;
    // The program is set, then both constant buffers are locked, then each stage begins; End
    // unlocks what is locked here.
    ctx->SetShaderProgram(program.Get());
    ctx->LockVertexConstantBuffer(-1, -1);
    ctx->LockPixelConstantBuffer(-1, -1);
    // Either stage may be null.
    if (vertex) vertex->Begin(*wrap);
    if (fragment) fragment->Begin(*wrap);
    return true;
}

void ShaderProgram::End() {
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) {
        // Unlocks the default vertex and pixel bindings that Begin locked.
        ctx->GetVertexBinding(0).Unlock(false);
        ctx->GetPixelBinding(0).Unlock(false);
    }
    // The stages end in the reverse of the order Begin started them.
    if (fragment) fragment->End();
    if (vertex) vertex->End();
}

// ---------------------------------------------------------------------------
// Script bindings

namespace {

// True only for FragmentProgram; picks the stage setter and the constructor's signature at compile
// time.
template <class P>
constexpr bool kFragment = std::is_same_v<P, FragmentProgram>;

// A vector3 (w 1) or a vector4.
bool ReadV3OrV4(const gmVariable& v, f32 out[4]) {
    // A vector3 is given w 1, so (1, 2, 3) becomes (1, 2, 3, 1); anything else must read as a
    // vector4.
    if (v.m_type == GM_VEC3) {
        v.GetVector(out[0], out[1], out[2]);
        out[3] = 1.0f;
        return true;
    }
    return gmGetVector4(v, out);
}

// A parameter name argument no longer than the buffer takes.
bool NameArg(const gmBindArgs& args, int i, const char*& name) {
    if (!args.String(i, "name", name)) return false;
    // Longer names are refused here with a message, so SetParameterName never meets a name it
    // would reject.
    if (std::strlen(name) > kMaxParameterName) {
        args.Error("parameter name '%s' is longer than %d characters", orm::ShownInLine(name).c_str(),
                   int(kMaxParameterName));
        return false;
    }
    return true;
}

// An index into a list of `count` entries.
bool IndexArg(const gmBindArgs& args, int i, size_t count, i32& index) {
    if (!args.Int(i, "index", index)) return false;
    // Example: with 3 registered, an index of 3 or -1 is refused with a message.
    if (index < 0 || size_t(index) >= count) {
        args.Error("parameter index %d outside the %d registered", index, int(count));
        return false;
    }
    return true;
}

template <class P>
int gmfLoad(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Load( name )"));
    P* self = args.Self<P>();
    const char* name = nullptr;
    if (!self || !args.String(0, "name", name)) return GM_EXCEPTION;
    // The call name goes to gmPathRefused for its report.
    const char* call = std::is_same_v<P, VertexProgram> ? "VertexProgram.Load" : "FragmentProgram.Load";
    // A refused path ends the call with success and leaves the program unloaded.
    if (gmPathRefused(args.Arg(0).m_string, call)) return GM_OK;
    self->Load(name);
    return GM_OK;
}

template <class P>
int gmfInit(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Init()"));
    P* self = args.Self<P>();
    if (!self) return GM_EXCEPTION;
    // Meant to run after Load and the Register calls, so the names are looked up in the loaded
    // shader.
    self->BindParameters();
    return GM_OK;
}

// Programs are begun through a ShaderProgram.
int gmfProgramBegin(gmThread*) { return GM_EXCEPTION; }

template <class P>
int gmfEnd(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("End()"));
    P* self = args.Self<P>();
    if (!self) return GM_EXCEPTION;
    // A FragmentProgram also unbinds its texture units here.
    self->End();
    return GM_OK;
}

// One template serves vectors, matrices and textures through a pointer to the list member of
// ProgramParameters.
template <class P, class Entry, std::vector<Entry> ProgramParameters::*kList>
int gmfRegister(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Register( name )"));
    P* self = args.Self<P>();
    const char* name = nullptr;
    if (!self || !NameArg(args, 0, name)) return GM_EXCEPTION;
    std::vector<Entry>& list = self->parameters.*kList;
    // Duplicates are allowed: registering Tint twice on an empty list gives entries 0 and 1.
    list.emplace_back();
    // The name already passed NameArg, so this copy always succeeds; the entry's shader index is
    // found only at the next Bind.
    SetParameterName(list.back().name, name);
    // The new entry's index is the list length minus one.
    thread->PushInt(i32(list.size() - 1));
    return GM_OK;
}

template <class P>
int gmfRegisterGlobalVector4(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("RegisterGlobalVector4( name )"));
    P* self = args.Self<P>();
    const char* name = nullptr;
    if (!self || !NameArg(args, 0, name)) return GM_EXCEPTION;
    ShaderParameterEntry e;
    SetParameterName(e.name, name);
    e.owner = self;
    // Globals are looked up at once in this program, because Bind never visits them.
    e.index = self->GetParameterIndex(e.name);
    e.hasVariable = e.index >= 0;
    // The entry is copied into the list after the lookup.
    self->parameters.globals.push_back(e);
    thread->PushInt(i32(self->parameters.globals.size() - 1));
    return GM_OK;
}

template <class P, class Entry, std::vector<Entry> ProgramParameters::*kList>
int gmfGetCount(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetCount()"));
    P* self = args.Self<P>();
    if (!self) return GM_EXCEPTION;
    thread->PushInt(i32((self->parameters.*kList).size()));
    return GM_OK;
}

template <class P, class Entry, std::vector<Entry> ProgramParameters::*kList>
int gmfGetIndex(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetIndex( name )"));
    P* self = args.Self<P>();
    const char* name = nullptr;
    if (!self || !args.String(0, "name", name)) return GM_EXCEPTION;
    // IndexOf searches the chosen list by name.
    thread->PushInt(ProgramParameters::IndexOf(self->parameters.*kList, name));
    return GM_OK;
}

template <class P, class Entry, std::vector<Entry> ProgramParameters::*kList>
int gmfCheckName(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("CheckName( index, name )"));
    P* self = args.Self<P>();
    i32 index = 0;
    const char* name = nullptr;
    if (!self || !args.Int(0, "index", index) || !args.String(1, "name", name)) return GM_EXCEPTION;
    const std::vector<Entry>& list = self->parameters.*kList;
    char key[16];
    // A name too long for the buffer or an index out of range gives 0; otherwise all 16 bytes are
    // compared, which works because both sides were zero-padded by SetParameterName.
    const bool same = index >= 0 && size_t(index) < list.size() && SetParameterName(key, name) &&
                      std::equal(key, key + 16, list[size_t(index)].name);
    thread->PushInt(same ? 1 : 0);
    return GM_OK;
}

template <class P>
int gmfSetParamVector4(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetParamVector4( index, value )"));
    P* self = args.Self<P>();
    i32 index = 0;
    // The index is checked against the vectors before the value is read.
    if (!self || !IndexArg(args, 0, self->parameters.vectors.size(), index)) return GM_EXCEPTION;
    f32 v[4];
    if (!ReadV3OrV4(args.Arg(1), v)) return args.Error("Expecting param %d (%s) as v3 or v4", 1, "a_value");
    // kFragment picks the stage setter at compile time.
    ProgramParameters::SetVector(self->parameters.vectors[size_t(index)], kFragment<P>, v);
    return GM_OK;
}

bool FourFloats(const gmBindArgs& args, int first, f32 v[4]) {
    // Component names used in the error messages.
    static const char* const kNames[4] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; ++i)
        if (!args.FloatOrInt(first + i, kNames[i], v[i])) return false;
    return true;
}

template <class P>
int gmfSetParamFloat4(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetParamFloat4( index, x, y, z, w )"));
    P* self = args.Self<P>();
    i32 index = 0;
    f32 v[4];
    if (!self || !IndexArg(args, 0, self->parameters.vectors.size(), index) || !FourFloats(args, 1, v))
        return GM_EXCEPTION;
    ProgramParameters::SetVector(self->parameters.vectors[size_t(index)], kFragment<P>, v);
    return GM_OK;
}

template <class P>
int gmfSetGlobalVector4(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetGlobalVector4( key, value ) or ( key, x, y, z, w )"));
    P* self = args.Self<P>();
    if (!self) return GM_EXCEPTION;
    std::vector<ShaderParameterEntry>& globals = self->parameters.globals;
    f32 v[4];
    // Five or more arguments select the four-number form; otherwise argument 1 must be a vector3
    // or vector4.
    if (args.Count() >= 5) {
        if (!FourFloats(args, 1, v)) return GM_EXCEPTION;
    } else if (!ReadV3OrV4(args.Arg(1), v)) {
        return args.Error("Expecting param %d (%s) as v3 or v4", 1, "a_value");
    }
    // The value is read before the key, so a bad value fails the call even when the key names
    // nothing.
    const gmVariable key = args.Arg(0);
    i32 index = -1;
    // An int key is an index, checked against the registered globals.
    if (key.IsInt()) {
        if (!IndexArg(args, 0, globals.size(), index)) return GM_EXCEPTION;
    } else {
        const char* name = nullptr;
        if (!args.String(0, "key", name)) return GM_EXCEPTION;
        // A string key is searched among the registered globals by name.
        index = ProgramParameters::IndexOf(globals, name);
        if (index < 0) return GM_OK;  // nobody registered it
    }
    ProgramParameters::SetVector(globals[size_t(index)], kFragment<P>, v);
    return GM_OK;
}

int gmfSetModelViewAtIndex(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetModelViewAtIndex( index )"));
    VertexProgram* self = args.Self<VertexProgram>();
    i32 index = 0;
    if (!self || !IndexArg(args, 0, self->parameters.matrices.size(), index)) return GM_EXCEPTION;
    // With no GlWrap the call still succeeds and the matrix is left as it was.
    if (tyx::GlWrap* wrap = tyx::GetGlWrap())
        self->parameters.matrices[size_t(index)].holder.SetVertexMatrix(wrap->ModelviewProjection());
    return GM_OK;
}

int gmfSetParamTexture(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SetParamTexture( index, texture )"));
    FragmentProgram* self = args.Self<FragmentProgram>();
    i32 index = 0;
    if (!self || !args.Int(0, "index", index)) return GM_EXCEPTION;
    std::vector<TextureParameterEntry>& textures = self->parameters.textures;
    // Unlike IndexArg, an out-of-range index fails with no message.
    if (index < 0 || size_t(index) >= textures.size()) return GM_EXCEPTION;
    // Whatever FromVariable returns, texture or not, is stored in both the entry and its holder.
    tyx::TextureObject* texture = StrongWrapper<tyx::TextureObject>::FromVariable(thread->GetMachine(), args.Arg(1));
    TextureParameterEntry& e = textures[size_t(index)];
    e.texture = texture;
    e.holder.SetTexture(texture);
    return GM_OK;
}

template <class P>
int gmfNewProgram(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE(kFragment<P> ? "NewFragmentProgram( vram )" : "NewVertexProgram( vram )"));
    tyx::VramManager* vram = nullptr;
    // The vram argument is wrapped in a VramManagerHandle for the program's constructor.
    if (!args.Object(0, "vram", vram, true)) return GM_EXCEPTION;
    common::StrongHandle<P> program(new P(tyx::VramManagerHandle(vram)));
    StrongWrapper<P>::Push(thread, program.Get());
    return GM_OK;
}

int gmfNewShaderProgram(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewShaderProgram( vertexProgram, fragmentProgram )"));
    VertexProgram* vertex = nullptr;
    FragmentProgram* fragment = nullptr;
    // Both arguments must be the right program kinds before the pair is linked.
    if (!args.Object(0, "vertexProgram", vertex) || !args.Object(1, "fragmentProgram", fragment)) return GM_EXCEPTION;
    common::StrongHandle<ShaderProgram> program(new ShaderProgram(vertex, fragment));
    StrongWrapper<ShaderProgram>::Push(thread, program.Get());
    return GM_OK;
}

int gmfShaderProgramBegin(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Begin()"));
    ShaderProgram* self = args.Self<ShaderProgram>();
    // Begin returning false, while another program's buffers are mapped, fails the script call.
    return self && self->Begin() ? GM_OK : GM_EXCEPTION;
}

int gmfShaderProgramEnd(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("End()"));
    ShaderProgram* self = args.Self<ShaderProgram>();
    if (!self) return GM_EXCEPTION;
    self->End();
    return GM_OK;
}

// --- the reference (script/gmDoc.h) -------------------------------------------------------

GM_DOC_TYPE_PAGE("VertexProgram", "drawing",
                 "A vertex shader loaded from the game's shader files, with the named vector and matrix parameters "
                 "script sets on it.",
                 "Made by `K.NewVertexProgram( vram )`, loaded with `Load`, its parameters registered and bound with "
                 "`Init`; drawn through a `ShaderProgram`. It goes when the last value holding it is collected.",
                 "drawing.md");
GM_DOC_TYPE_PAGE("FragmentProgram", "drawing",
                 "A pixel shader loaded from the game's shader files, with the named vector, matrix and texture "
                 "parameters script sets on it.",
                 "Made by `K.NewFragmentProgram( vram )`, loaded with `Load`, its parameters registered and bound "
                 "with `Init`; drawn through a `ShaderProgram`. It goes when the last value holding it is collected.",
                 "drawing.md");
GM_DOC_TYPE_PAGE("ShaderProgram", "drawing", "A vertex and a fragment program used together for drawing.",
                 "Made by `K.NewShaderProgram( vertexProgram, fragmentProgram )`; `Begin` before drawing and `End` "
                 "after. It goes when the last value holding it is collected.",
                 "drawing.md");

// Rows for the methods both program kinds share, registered under both type names by the
// GM_DOC_TYPE that follows.
const gmDocRow kProgramDocs[] = {
    {"Load", "name: string -- program path, e.g. \"lib/tyx/cg/default.vpo\"", "nothing",
     "Loads and compiles the program. A name that is not a string is an error and the call fails."},
    {"Init", "", "nothing", "Binds the registered parameters to the program's variables (after `Load` and the Register calls)."},
    {"Begin", "", "nothing", "Always fails the call: programs are begun through a `ShaderProgram`."},
    {"End", "", "nothing", "Ends the program's use."},
    {"RegisterVector4",
     "name: string -- the shader variable without its leading `_` (Tint for `_Tint`), at most 15 characters",
     "int -- parameter index",
     "Registers a vector parameter by name; `Load` (or `Init`) finds it in the program as `_` + name, and a name the "
     "program does not declare sets nothing. A longer name, or another kind, is an error and the call fails."},
    {"RegisterMatrix",
     "name: string -- the shader variable without its leading `_` (MVP for `_MVP`), at most 15 characters",
     "int -- parameter index",
     "Registers a matrix parameter by name; `Load` (or `Init`) finds it in the program as `_` + name, and a name the "
     "program does not declare sets nothing. A longer name, or another kind, is an error and the call fails."},
    {"RegisterGlobalVector4", "name: string -- the shader variable without its leading `_`, at most 15 characters",
     "int -- global index",
     "Registers a vector that `SetGlobalVector4` sets by name or index, found in the loaded program at once as "
     "`_` + name. A longer name is an error and the call fails."},
    {"GetCountVector4", "", "int", "The number of registered vector parameters."},
    {"GetCountMatrix", "", "int", "The number of registered matrix parameters."},
    {"GetIndexVector4", "name: string -- the shader variable's registered name", "int -- index, -1 for none", "The index of a registered vector parameter."},
    {"GetIndexMatrix", "name: string -- the shader variable's registered name", "int -- index, -1 for none", "The index of a registered matrix parameter."},
    {"CheckNameVector4", "index: int -- registered vector parameter, from 0; name: string -- the shader variable name to compare", "int -- 1 or 0", "Whether vector parameter index has that name."},
    {"CheckNameMatrix", "index: int -- registered matrix parameter, from 0; name: string -- the shader variable name to compare", "int -- 1 or 0", "Whether matrix parameter index has that name."},
    {"SetParamVector4", "index: int -- registered vector; a_value: vector or vector4 -- a vector gives w 1", "nothing",
     "Sets a vector parameter. An index outside the registered ones, or another kind, is an error and the call fails."},
    {"SetParamFloat4", "index: int -- registered vector; x: float or int -- first component; y: float or int -- second component; z: float or int -- third component; w: float or int -- fourth component",
     "nothing", "Sets a vector parameter from four numbers. An index outside the registered ones, or another kind, "
     "is an error and the call fails."},
    {"SetGlobalVector4",
     "key: string or int -- global name or index; a_value: vector or vector4 -- or x when five arguments are given; "
     "y: float or int = (five-argument form) -- second component; z: float or int = (five-argument form) -- third component; w: float or int = (five-argument form) -- fourth component",
     "nothing", "Sets a registered global vector (a name nobody registered changes nothing). A bad index or kind is "
     "an error and the call fails."},
};
GM_DOC_TYPE("VertexProgram FragmentProgram", kProgramDocs);

const gmDocRow kVertexProgramDocs[] = {
    {"SetModelViewAtIndex", "index: int -- registered matrix", "nothing",
     "Sets the matrix parameter to the current model-view-projection. An index outside the registered ones is an "
     "error and the call fails."},
};
GM_DOC_TYPE("VertexProgram", kVertexProgramDocs);

const gmDocRow kFragmentProgramDocs[] = {
    {"RegisterTexture",
     "name: string -- the shader's sampler without its leading `_` (Scene for `_Scene`), at most 15 characters",
     "int -- parameter index",
     "Registers a texture parameter by name; `Load` (or `Init`) finds it in the program as `_` + name. A longer name "
     "is an error and the call fails."},
    {"GetCountTexture", "", "int", "The number of registered texture parameters."},
    {"GetIndexTexture", "name: string -- the shader variable's registered name", "int -- index, -1 for none", "The index of a registered texture parameter."},
    {"CheckNameTexture", "index: int -- registered texture parameter, from 0; name: string -- the shader variable name to compare", "int -- 1 or 0", "Whether texture parameter index has that name."},
    {"SetParamTexture", "index: int -- registered texture; texture: Texture or null -- the texture to bind, null clears", "nothing",
     "Sets a texture parameter (anything but a texture clears it). An index outside the registered ones fails the call."},
};
GM_DOC_TYPE("FragmentProgram", kFragmentProgramDocs);

// ShaderProgram's own Begin and End, the only way scripts begin a program.
const gmDocRow kShaderProgramDocs[] = {
    {"Begin", "", "nothing",
     "Binds both programs and their parameters for drawing. The call fails (no message) while another program is "
     "begun and not ended. A pair whose vertex or fragment program did not load or compile still begins, and "
     "nothing draws through it: its `Load` wrote why on the debug output."},
    {"End", "", "nothing", "Ends drawing with the programs."},
};
GM_DOC_TYPE("ShaderProgram", kShaderProgramDocs);

const gmDocRow kProgramConstructorDocs[] = {
    {"NewVertexProgram", "vram: VramManager or null -- null for the default", "VertexProgram", "Makes an empty vertex program."},
    {"NewFragmentProgram", "vram: VramManager or null -- null for the default", "FragmentProgram",
     "Makes an empty fragment program."},
    {"NewShaderProgram", "vertexProgram: VertexProgram -- the vertex stage; fragmentProgram: FragmentProgram -- the fragment stage", "ShaderProgram",
     "Pairs two programs. Another kind is an error and the call fails."},
};
GM_DOC_TABLE("K", kProgramConstructorDocs);

using PP = ProgramParameters;
// Records shared by both program kinds; template arguments containing commas are wrapped in
// parentheses so the macro sees each record as one argument.
#define COMMON_RECORDS(P)                                                                                     \
    GM_BIND_METHOD_RECORD("Load", gmfLoad<P>), GM_BIND_METHOD_RECORD("Init", gmfInit<P>),                     \
        GM_BIND_METHOD_RECORD("Begin", gmfProgramBegin), GM_BIND_METHOD_RECORD("End", gmfEnd<P>),             \
        GM_BIND_METHOD_RECORD("RegisterVector4", (gmfRegister<P, ShaderParameterEntry, &PP::vectors>)),        \
        GM_BIND_METHOD_RECORD("RegisterMatrix", (gmfRegister<P, MatrixParameterEntry, &PP::matrices>)),        \
        GM_BIND_METHOD_RECORD("RegisterGlobalVector4", gmfRegisterGlobalVector4<P>),                          \
        GM_BIND_METHOD_RECORD("GetCountVector4", (gmfGetCount<P, ShaderParameterEntry, &PP::vectors>)),        \
        GM_BIND_METHOD_RECORD("GetCountMatrix", (gmfGetCount<P, MatrixParameterEntry, &PP::matrices>)),        \
        GM_BIND_METHOD_RECORD("GetIndexVector4", (gmfGetIndex<P, ShaderParameterEntry, &PP::vectors>)),        \
        GM_BIND_METHOD_RECORD("GetIndexMatrix", (gmfGetIndex<P, MatrixParameterEntry, &PP::matrices>)),        \
        GM_BIND_METHOD_RECORD("CheckNameVector4", (gmfCheckName<P, ShaderParameterEntry, &PP::vectors>)),      \
        GM_BIND_METHOD_RECORD("CheckNameMatrix", (gmfCheckName<P, MatrixParameterEntry, &PP::matrices>)),      \
        GM_BIND_METHOD_RECORD("SetParamVector4", gmfSetParamVector4<P>),                                      \
        GM_BIND_METHOD_RECORD("SetParamFloat4", gmfSetParamFloat4<P>),                                        \
        GM_BIND_METHOD_RECORD("SetGlobalVector4", gmfSetGlobalVector4<P>)

// Vertex programs add only SetModelViewAtIndex.
const gmBindingRecord kVertexRecords[] = {
    COMMON_RECORDS(VertexProgram),
    GM_BIND_METHOD_RECORD("SetModelViewAtIndex", gmfSetModelViewAtIndex),
};
// Fragment programs add the texture list's methods, with SetParamTexture bound to its
// fragment-only function.
const gmBindingRecord kFragmentRecords[] = {
    COMMON_RECORDS(FragmentProgram),
    GM_BIND_METHOD_RECORD("RegisterTexture", (gmfRegister<FragmentProgram, TextureParameterEntry, &PP::textures>)),
    GM_BIND_METHOD_RECORD("GetCountTexture", (gmfGetCount<FragmentProgram, TextureParameterEntry, &PP::textures>)),
    GM_BIND_METHOD_RECORD("GetIndexTexture", (gmfGetIndex<FragmentProgram, TextureParameterEntry, &PP::textures>)),
    GM_BIND_METHOD_RECORD("CheckNameTexture",
                          (gmfCheckName<FragmentProgram, TextureParameterEntry, &PP::textures>)),
    GM_BIND_METHOD_RECORD("SetParamTexture", gmfSetParamTexture),
};
const gmBindingRecord kShaderProgramRecords[] = {
    GM_BIND_METHOD_RECORD("Begin", gmfShaderProgramBegin),
    GM_BIND_METHOD_RECORD("End", gmfShaderProgramEnd),
};
#undef COMMON_RECORDS

// Builds a class record whose method count comes from the array size N.
template <size_t N>
constexpr gmBindingClass ClassOf(const char* name, const gmBindingRecord (&records)[N]) {
    return {name, "K", records, int(N)};
}

}  // namespace

void RegisterShaderProgramBindings(gmMachine* machine) {
    // The framework keeps the classes: they live as long as the program.
    static const gmBindingClass kVertex = ClassOf("VertexProgram", kVertexRecords);
    static const gmBindingClass kFragment = ClassOf("FragmentProgram", kFragmentRecords);
    static const gmBindingClass kShaderProgram = ClassOf("ShaderProgram", kShaderProgramRecords);
    // Each kind registers with its own constructor binding.
    StrongWrapper<VertexProgram>::Register(machine, kVertex, &gmfNewProgram<VertexProgram>);
    StrongWrapper<FragmentProgram>::Register(machine, kFragment, &gmfNewProgram<FragmentProgram>);
    StrongWrapper<ShaderProgram>::Register(machine, kShaderProgram, &gmfNewShaderProgram);
}

}  // namespace cg_internal
