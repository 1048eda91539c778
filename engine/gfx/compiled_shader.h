// A shader as every device loads it. The file is a shader container ("OMFX"),
// bare SPIR-V, or HLSL text compiled at load; whatever the kind, the result is
// the SPIR-V, the sampler names by slot, the constant-buffer layouts by buffer
// slot (index slot + 1, the default buffer at 0) and the semantics of the
// stage inputs. A back end turns the SPIR-V into its native shader.
//
// Container layout (32-bit little-endian): "OMFX", blob offset, default slot
// (-1 none), N, N sampler-name hashes, M, M layouts {V, size in bytes, V
// variables {offset in words, class code, size in words, name hash}}, and at
// the blob offset the SPIR-V to the end of the file.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/gfx/shader_reflection.h"
#include "engine/gfx/vertex_declaration.h"

namespace orm {

class CompiledShader_c : public Shader_c {
public:
    explicit CompiledShader_c(bool vertex) : m_vertex(vertex) {}
    ~CompiledShader_c() override;

    void Unload() override;
    // A compiled variant (base + ".fxc", then the whole name + ".fxc") when one
    // exists and loads; else the file itself, by its first bytes.
    bool LoadFromFile(const char* path) override;
    bool CompileSource(const char* text, u32 length) override;
    const std::vector<ConstantBufferLayout_s>* GetConstantBufferLayouts() override { return &m_layouts; }

    bool LoadContainer(const u8* file, size_t size);
    // Bare SPIR-V from a file: checked and validated before it is read.
    bool LoadBytecode(const u8* bytes, size_t size);
    bool LoadCompiledVariant(const char* path);

    // Whether the declaration supplies every input the vertex shader reads (by
    // semantic name and index), worked out once per declaration. Null when it
    // does not: such draws are skipped, as Direct3D draws nothing without an
    // input layout.
    struct InputLayout_s {
        GfxRef<VertexDeclaration_c> declaration;
        bool valid = false;
    };
    const InputLayout_s* GetInputLayout(VertexDeclaration_c* declaration);

    bool IsVertex() const { return m_vertex; }
    i32 GetDefaultSlot() const { return m_defaultSlot; }
    const std::vector<u32>& GetBytecode() const { return m_bytecode; }
    const std::vector<ShaderSemantic_s>& GetInputs() const { return m_inputs; }
    std::vector<ConstantBufferLayout_s>& Layouts() { return m_layouts; }
    // The reason the last load failed.
    const std::string& GetLog() const { return m_log; }

protected:
    // The parser the module is read with; a back end that translates the module
    // supplies its own kind.
    virtual std::unique_ptr<spirv_cross::Compiler> CreateCompiler(std::vector<u32> words);
    // Makes the native shader once the tables are filled; the compiler has the
    // module parsed. A failure is reported through Fail. The base has nothing
    // to make.
    virtual bool CreateNativeShader(spirv_cross::Compiler& compiler) {
        (void)compiler;
        return true;
    }
    // Releases the native shader (Unload and every new load).
    virtual void ReleaseNativeShader() {}

    bool Fail(const std::string& why);

private:
    void ClearTables();
    bool LoadSpirv(std::vector<u32> words, bool fromFile, bool reflectTables);

    bool m_vertex;
    std::vector<u32> m_bytecode;
    std::vector<ConstantBufferLayout_s> m_layouts;
    i32 m_defaultSlot = -1;
    std::vector<ShaderSemantic_s> m_inputs;
    std::deque<InputLayout_s> m_inputLayouts;  // stable addresses
    std::string m_log;
};

}  // namespace orm
