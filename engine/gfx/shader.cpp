/*
 * Loads shader source text through a replaceable reader and expands quoted #include directives.
 * When there were includes, it puts a platform define in front. It then passes the text to the
 * virtual CompileSource of the concrete shader. The reader starts as ReadThroughMounts, and main
 * files and includes go through the same function, so SetShaderFileReader redirects both.
 * LoadFromFile records the path and file time before compiling. Unload clears the program list and
 * the sampler name hashes that FindSampler searches.
 */
#include "engine/gfx/shader.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/core/allocator.h"
#include "engine/core/debug_printf.h"
#include "engine/core/fnv.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/core/path.h"
#include "engine/gfx/gfx_device.h"

namespace orm {
namespace {

// A shader file holds text of some kilobytes: this is far beyond any.
constexpr u64 kMaxShaderSourceBytes = u64(64) << 20;

// Shader sources are read through the mount manager, so they come from packs
// and memory files as well as from disk.
bool ReadThroughMounts(const std::string& path, std::string& out, u64* fileTime) {
    MountManager_c* mounts = GetMountManager();
    // With no mount manager the read simply fails, and LoadFromFile goes on to try the device's
    // extension.
    if (!mounts) return false;
    u8* buffer = nullptr;
    WholeFileCheck_s check;
    const u64 size = mounts->ReadWholeFile(path.c_str(), &buffer, false, kMaxShaderSourceBytes, &check);
    // The text is copied out first because the buffer is released on the next line, whether the
    // read succeeded or not.
    if (size) out.assign(reinterpret_cast<const char*>(buffer), size);
    EngineFree(buffer);
    // Only size-limit and allocation failures print; a file that is simply absent prints nothing,
    // so trying an extensionless path first does not log.
    if (check.tooLarge || check.noRoom)
        DebugPrintf("shader `%s` did not load: %s\n", ShownShaderFile(path).c_str(),
                    (check.tooLarge ? TooLargeReason(check.size, kMaxShaderSourceBytes, "a shader file")
                                    : NoRoomReason(check.size))
                        .c_str());
    if (!size) return false;
    // Includes pass a null time, so only the main file's write time is stored; it is 0 when
    // FileTimes fails.
    if (fileTime) {
        u64 created = 0, accessed = 0, written = 0;
        *fileTime = mounts->FileTimes(path.c_str(), &created, &accessed, &written) ? written : 0;
    }
    return true;
}

// A single reader shared by every shader; the reader is also used for includes.
ShaderFileReader g_reader = ReadThroughMounts;

}  // namespace

// Passing null restores the mount-manager reader.
void SetShaderFileReader(ShaderFileReader reader) { g_reader = reader ? reader : ReadThroughMounts; }

std::string ShownShaderFile(const std::string& path) {
    std::string file = path;
    std::replace(file.begin(), file.end(), '\\', '/');
    return ShownInLine(file);
}

Shader_c::~Shader_c() = default;

// The source path and file time survive Unload.
void Shader_c::Unload() {
    m_programs.clear();
    m_samplerHashes.clear();
    m_word = 0;
}

bool Shader_c::LoadFromFile(const char* path) {
    if (!path) return false;
    m_sourcePath = path;
    std::string text;
    if (g_reader(m_sourcePath, text, &m_fileTime)) {
        Preprocess(text, m_sourcePath);
        return CompileSource(text.data(), static_cast<u32>(text.size()));
    }
    // When there is no separator, npos + 1 wraps to 0 and the whole path is the name. For example,
    // `fx/post.fp\d3d11` gives `d3d11`.
    const std::string name = m_sourcePath.substr(m_sourcePath.find_last_of("/\\") + 1);
    GfxDevice_c* device = GetGfxDevice();
    // Only a name without a dot is retried, with the device's extension appended; m_sourcePath
    // then holds the extended path. A name with a dot fails at once.
    if (name.find('.') == std::string::npos && device) {
        const std::string withExt = m_sourcePath + device->GetShaderExtension();
        return LoadFromFile(withExt.c_str());
    }
    return false;
}

void Shader_c::Preprocess(std::string& text, const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // The folder keeps its trailing separator, so include names are joined directly; a path
    // without one uses include names as given.
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    struct Include {
        size_t start;
        size_t end;  // one past the closing quote
        std::string file;
    };
    std::vector<Include> includes;
    static const std::string kDirective = "#include";
    size_t pos = 0;
    // Scanning resumes after each closing quote and the replacements happen only after the scan,
    // so text brought in by an include is never scanned for its own includes. A directive without
    // two quotes after it is skipped.
    while ((pos = text.find(kDirective, pos)) != std::string::npos) {
        const size_t q1 = text.find('"', pos);
        const size_t q2 = q1 == std::string::npos ? std::string::npos : text.find('"', q1 + 1);
        if (q2 == std::string::npos) {
            pos += kDirective.size();
            continue;
        }
        includes.push_back({pos, q2 + 1, dir + text.substr(q1 + 1, q2 - q1 - 1)});
        pos = q2 + 1;
    }
    if (includes.empty()) return;
    std::vector<std::string> contents(includes.size());
    // An include that cannot be read is replaced by nothing; the load does not fail.
    for (size_t i = 0; i < includes.size(); ++i)
        if (!g_reader(includes[i].file, contents[i], nullptr)) contents[i].clear();
    // Last first, so earlier positions stay valid.
    for (size_t i = includes.size(); i-- > 0;)
        text.replace(includes[i].start, includes[i].end - includes[i].start, contents[i]);
    // Only reached when there were includes. A platform named pc, for example, gives the line
    // `#define Orm_PC 1`.
    std::string platform = GetPlatformName();
    for (char& c : platform) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text.insert(0, "#define Orm_" + platform + " 1\r\n");
}

int Shader_c::FindSampler(const char* name) const {
    if (!name) return -1;
    // Compares FNV-1 hashes and returns the first matching position. Reflection strips a leading
    // '$' before hashing, but the name here is hashed as given.
    const u32 h = Fnv1HashString(name);
    for (size_t i = 0; i < m_samplerHashes.size(); ++i)
        if (m_samplerHashes[i] == h) return static_cast<int>(i);
    return -1;
}

}  // namespace orm
