// A vertex or pixel shader: a named resource loaded from a file, with the
// programs that use it as their pixel shader and its sampler names.
#pragma once
#include <string>
#include <vector>

#include "engine/core/resource.h"
#include "engine/gfx/constant_buffer.h"
#include "engine/gfx/gfx_resource.h"

namespace orm {

class ShaderProgram_c;

class Shader_c : public Resource_c {
public:
    ~Shader_c() override;

    void Unload() override;
    // Reads the file (adding the device's shader extension when the path has
    // none and the plain name does not exist), preprocesses and compiles it.
    virtual bool LoadFromFile(const char* path);
    virtual bool CompileSource(const char* text, u32 length) { (void)text; (void)length; return false; }
    // Replaces #include "file" directives (relative to the source's folder) by the
    // files' contents and puts the platform define in front when there were any.
    virtual void Preprocess(std::string& text, const std::string& path);
    // Layout 0 is the default buffer (slot -1), layout k + 1 buffer slot k.
    virtual const std::vector<ConstantBufferLayout_s>* GetConstantBufferLayouts() { return nullptr; }

    int FindSampler(const char* name) const;

    // Programs using this shader as their pixel shader (not counted).
    std::vector<ShaderProgram_c*>& GetPrograms() { return m_programs; }
    std::vector<u32>& GetSamplerNameHashes() { return m_samplerHashes; }
    const std::string& GetSourcePath() const { return m_sourcePath; }
    u64 GetFileTime() const { return m_fileTime; }

protected:
    std::vector<ShaderProgram_c*> m_programs;
    std::vector<u32> m_samplerHashes;
    std::string m_sourcePath;
    u64 m_fileTime = 0;
    u32 m_word = 0;
};

// Reads a whole file as text through the engine's file layer; false when it
// cannot be read.
using ShaderFileReader = bool (*)(const std::string& path, std::string& out, u64* fileTime);
void SetShaderFileReader(ShaderFileReader reader);

// A shader's file as a line names it: as its user finds it on disk. The render
// layer's names use `\` as a folder separator (`fx/post.fp\d3d11` reads the
// file `fx/post.fp/d3d11`), so every `\` is shown as `/`.
std::string ShownShaderFile(const std::string& path);

}  // namespace orm
