/*
 * Compiles HLSL to SPIR-V with glslang, and validates SPIR-V with SPIRV-Tools. glslang's process
 * setup runs once on the first compile, and every compile holds one mutex, so compiles from
 * several threads run one after another. Samplers and textures are compiled with their bindings
 * pushed up by fixed offsets. UnshiftBindings then walks the finished module's instructions and
 * takes those offsets off again. Validation uses one context made on first use and shared by every
 * call.
 */
#include "engine/gfx/shader_compiler.h"

// glslang is built with its HLSL front end; its header offers the HLSL
// settings only when told so.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.h>

#include <mutex>

namespace orm {
namespace {

// glslang gives every resource class its own register space by shifting their
// binding numbers apart; the shifts are taken off again after compilation, so
// t3, s3 and b3 all come out as binding 3, as in Direct3D.
constexpr u32 kSamplerShift = 1000;
// Textures sit above samplers, so UnshiftBindings must test the texture offset first.
constexpr u32 kTextureShift = 2000;

constexpr u32 kOpDecorate = 71;
constexpr u32 kDecorationBinding = 33;

// A function-local static, so the mutex exists before its first use from any thread.
std::mutex& CompilerLock() {
    static std::mutex lock;
    return lock;
}

void InitialiseCompiler() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

void UnshiftBindings(std::vector<u32>& words) {
    // The SPIR-V header is five words, so the first instruction starts at word 5. Each
    // instruction's first word holds its word count in the high 16 bits and its opcode in the low
    // 16.
    for (size_t at = 5; at < words.size();) {
        const u32 count = words[at] >> 16;
        // A zero count or an instruction running past the end stops the walk, leaving the
        // remaining words as they are, so the loop cannot spin or read out of range.
        if (count == 0 || at + count > words.size()) return;
        // A binding decoration is four words: opcode word, target id, decoration, value.
        if ((words[at] & 0xFFFF) == kOpDecorate && count == 4 && words[at + 2] == kDecorationBinding) {
            u32& binding = words[at + 3];
            // A texture's shifted binding also passes the sampler test, so it is checked first:
            // 2003 becomes 3, 1003 becomes 3, and bindings below 1000, such as constant buffers,
            // stay as they are.
            if (binding >= kTextureShift)
                binding -= kTextureShift;
            else if (binding >= kSamplerShift)
                binding -= kSamplerShift;
        }
        at += count;
    }
}

}  // namespace

bool CompileHlsl(const char* text, size_t length, bool vertex, std::vector<u32>* spirv, std::string* log,
                 const char* sourceName) {
    // Cleared first, so every failure leaves the output empty.
    spirv->clear();
    // glslang takes lengths as int, so longer text is refused here.
    if (!text || length > 0x7FFFFFFF) {
        if (log) *log = "no source text";
        return false;
    }
    InitialiseCompiler();
    // Held through parse, link and SPIR-V generation.
    std::lock_guard<std::mutex> guard(CompilerLock());
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* strings[] = {text};
    const int lengths[] = {static_cast<int>(length)};
    const char* names[] = {sourceName ? sourceName : "memory"};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setEntryPoint("main");
    shader.setSourceEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    // IO mapping and automatic bindings give unannotated resources free slots; the two shifts keep
    // samplers, textures and buffers from competing for the same numbers.
    shader.setHlslIoMapping(true);
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    shader.setShiftBinding(glslang::EResSampler, kSamplerShift);
    shader.setShiftBinding(glslang::EResTexture, kTextureShift);
    // Direct3D's backwards-compatibility flag is glslang's DX9-compatible mode.
    const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                          EShMsgHlslOffsets | EShMsgHlslDX9Compatible);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        if (log) *log = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO assigns the automatic bindings and locations only after a successful link.
    if (!program.link(messages) || !program.mapIO()) {
        if (log) *log = program.getInfoLog();
        return false;
    }
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.validate = false;
    options.disableOptimizer = false;  // HLSL needs its legalisation passes
    glslang::GlslangToSpv(*program.getIntermediate(stage), *spirv, &logger, &options);
    // GlslangToSpv returns nothing, so an output that is too short or lacks the magic word is
    // treated as a failure and reported with the builder's messages.
    if (spirv->size() < 5 || (*spirv)[0] != kSpirvMagic) {
        if (log) *log = logger.getAllMessages();
        spirv->clear();
        return false;
    }
    UnshiftBindings(*spirv);
    return true;
}

bool ValidateSpirv(const u32* words, size_t count, std::string* log) {
    // Made once, for the universal SPIR-V 1.5 environment, and shared by every later call.
    static const spv_context context = spvContextCreate(SPV_ENV_UNIVERSAL_1_5);
    // Obvious non-modules are rejected before the validator sees them.
    if (!words || count < 5 || words[0] != kSpirvMagic) {
        if (log) *log = "not a SPIR-V module";
        return false;
    }
    spv_diagnostic diagnostic = nullptr;
    const spv_result_t result = spvValidateBinary(context, words, count, &diagnostic);
    // The diagnostic or its text may be missing, so a fixed message stands in.
    if (result != SPV_SUCCESS && log) *log = diagnostic && diagnostic->error ? diagnostic->error : "invalid SPIR-V";
    // Destroyed on both success and failure paths.
    spvDiagnosticDestroy(diagnostic);
    return result == SPV_SUCCESS;
}

}  // namespace orm
