// Vertex and fragment programs that scripts load by name and feed through
// named parameters (vectors, global vectors, matrices and, for fragment
// programs, textures), and the shader program that links one of each and
// begins and ends them as a pair.
#pragma once
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/gfx/shader_program.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/texture_object.h"

class gmMachine;

namespace cg_internal {

// Parameter names hold at most this many characters (a 16-byte buffer with
// its NUL).
constexpr size_t kMaxParameterName = 15;

// Copies a name into a zero-padded 16-byte buffer; false when it is too long.
bool SetParameterName(char out[16], const char* name);

struct ShaderParameterEntry {
    char name[16] = {};
    bool hasVariable = false;
    tyx::CgShader* owner = nullptr;
    i32 index = -1;
    f32 value[4] = {0, 0, 0, 0};
};

struct MatrixParameterEntry {
    char name[16] = {};
    tyx::CgParameter<16> holder;
};

struct TextureParameterEntry {
    char name[16] = {};
    tyx::CgTextureParameterRef holder;
    // The holder does not own its texture: the entry keeps it alive.
    common::StrongHandle<tyx::TextureObject> texture;
};

// The lists a program adds to its shader base, and the work both stages share.
struct ProgramParameters {
    std::vector<ShaderParameterEntry> globals;
    std::vector<ShaderParameterEntry> vectors;
    std::vector<MatrixParameterEntry> matrices;
    std::vector<TextureParameterEntry> textures;  // fragment programs only

    // The first entry of that name, -1 when none.
    template <class Entry>
    static i32 IndexOf(const std::vector<Entry>& list, const char* name) {
        char key[16];
        if (!SetParameterName(key, name)) return -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (std::equal(key, key + 16, list[i].name)) return i32(i);
        return -1;
    }

    void Bind(tyx::CgShader* owner);
    void Upload(const tyx::CgShader* owner) const;
    // The variables of the owner's default constant buffer that no registered
    // parameter is bound to (they stay 0), by the name a Register call takes
    // (without the leading "_"); empty when the shader gives no names.
    std::vector<std::string> UnboundVariables(const tyx::CgShader& owner) const;
    // Stores the value and writes it at once while the owner is begun.
    static void SetVector(ShaderParameterEntry& entry, bool fragment, const f32 value[4]);
};

class VertexProgram : public tyx::CgVertexShader {
public:
    explicit VertexProgram(tyx::VramManagerHandle vram) : tyx::CgVertexShader(std::move(vram)) {}
    void BindParameters() override { parameters.Bind(this); }
    void UploadParameters() override { parameters.Upload(this); }
    ProgramParameters parameters;
};

class FragmentProgram : public tyx::CgFragmentShader {
public:
    explicit FragmentProgram(tyx::VramManagerHandle vram) : tyx::CgFragmentShader(std::move(vram)) {}
    void BindParameters() override { parameters.Bind(this); }
    void UploadParameters() override { parameters.Upload(this); }
    // Clears the pixel units of its texture parameters, then ends the stage.
    void End();
    ProgramParameters parameters;
};

class ShaderProgram : public common::StrongHandledObject<ShaderProgram> {
public:
    ShaderProgram(VertexProgram* vertex, FragmentProgram* fragment);
    // False (nothing done) while another program's default buffers are locked.
    bool Begin();
    void End();

    orm::GfxRef<orm::ShaderProgram_c> program;
    common::StrongHandle<VertexProgram> vertex;
    common::StrongHandle<FragmentProgram> fragment;
};

// The device program of a pair (null without a device or a loaded shader).
orm::GfxRef<orm::ShaderProgram_c> LinkPrograms(tyx::CgShader* vertex, tyx::CgShader* fragment);

// The script types VertexProgram, FragmentProgram and ShaderProgram.
void RegisterShaderProgramBindings(gmMachine* machine);

}  // namespace cg_internal
