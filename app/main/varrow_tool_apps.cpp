/*
 * Runs the game's script machine as a windowless command-line tool for two conversions.
 * VarrowToolApp hides the window and sets scripting up. After start-up and after every frame it
 * turns any counted script exception into a failure: Fail writes the reason to stderr, sets exit
 * status 1 and asks to quit. The model tool hands its arguments to an embedded script through
 * globals and checks at shutdown the file that script wrote. The script tool compiles a script,
 * takes one global from it, can bundle a raw file with it, and packs the value into the output
 * file.
 */
#include "app/main/varrow_tool_apps.h"

#include <cstdio>
#include <cstdlib>

#include "app/main/command_line.h"
#include "app/main/compile_script_file.h"
#include "app/main/master_script_libs.h"
#include "engine/core/engine.h"
#include "engine/core/std_string.h"
#include "engine/file/file_system.h"
#include "engine/file/virtual_file.h"
#include "engine/framework/app_services.h"
#include "lib/devgui/layout.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/data_pack.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "lib/tyx/render_startup.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace {

// The model conversion, run at once as source without a file name.
constexpr const char* kConvertDaeToBinScript = R"gm(
local vram = K.NewVramManager("common");
local path = "/apphome/" + g_EXEMODE_CONVERT_DAE_TO_BIN_FILENAME;
local objects = Collada.GetObjects(path, 1, vram, g_EXEMODE_CONVERT_DAE_TO_BIN_PALETIZE,
                                   g_EXEMODE_CONVERT_DAE_TO_BIN_SCALE, g_EXEMODE_CONVERT_DAE_TO_BIN_FLAGS);
local streamer = K.NewBinaryStreamerMemory();
streamer.OpenMemory("READ_WRITE");
local serializer = K.NewScriptValueSerializer();
serializer.Map(vram);
serializer.Serialize(streamer, objects);
global g_EXEMODE_CONVERT_DAE_TO_BIN_WRITTEN = streamer.WriteMemoryToFile(path + ".bin");
streamer.Close();
K.Exit();
)gm";

// The serialized null value (the version word and the null tag) is this long.
constexpr i64 kNullModelBytes = 6;

// The size of the file at a game path, or -1 when it cannot be opened; Shutdown uses -1 to tell a
// missing output from a very small one.
i64 FileSize(const std::string& path) {
    framework::VirtualFile file;
    return file.Open(path.c_str(), "rb") ? file.GetSize() : -1;
}

}  // namespace

bool VarrowToolApp::Init() {
    framework::HideAppWindow();
    MOTTLE::Initialise();
    SetUpScripting();
    // Flushes the script log gathered during set-up before the error check below.
    FlushScriptLog(m_machine);
    // SetUpScripting already ran the boot, so its errors are counted here; the !m_failed test
    // keeps a second failure line from following an earlier Fail.
    if (m_scriptErrors > 0 && !m_failed) Fail("a script error stopped the conversion");
    return true;
}

bool VarrowToolApp::Shutdown() {
    // Runs before DestroyScripting, which deletes the machine.
    ShutdownMasterScriptLibraries(m_machine);
    DestroyScripting();
    MOTTLE::Shutdown();
    return true;
}

void VarrowToolApp::Frame() {
    RunScripts();
    if (m_scriptErrors > 0 && !m_failed) Fail("a script error stopped the conversion");
}

void VarrowToolApp::Fail(const std::string& why) {
    m_failed = true;
    m_exitStatus = 1;
    std::fprintf(stderr, "%s\n", orm::ShownInLine(why).c_str());
    RequestQuit();
}

VarrowToolApp_ConvertDaeToBin::VarrowToolApp_ConvertDaeToBin(int argc, const char* const* argv)
    : VarrowToolApp(argc, argv) {
    // argv[0] is the first argument after the tool's switch, the model name; a missing or null one
    // leaves it empty.
    m_model = argc > 0 && argv[0] ? argv[0] : "";
    m_paletize = FindArgument("-paletize", argc, argv) > 0 ? 1 : 0;
    m_backToFront = FindArgument("-b_to_f", argc, argv) > 0;
    m_storeCenter = FindArgument("-store_center", argc, argv) > 0;
    const int scale = FindArgument("-scale", argc, argv);
    // The value follows the switch, so the switch must not be the last argument. For example, with
    // {"ship.dae", "-scale", "2"} and argc 3, scale is 1, 1 < 2 holds, and m_scale becomes 2.0.
    if (scale > 0 && scale < argc - 1) m_scale = f32(std::strtod(argv[scale + 1], nullptr));
}

// Must match the path the embedded script writes: its /apphome/ path with ".bin" appended.
std::string VarrowToolApp_ConvertDaeToBin::OutputPath() const { return "/apphome/" + m_model + ".bin"; }

void VarrowToolApp_ConvertDaeToBin::RegisterScriptBindings() {
    gmTableObject* g = m_machine->GetGlobals();
    g->SetByName(m_machine, "g_EXEMODE_CONVERT_DAE_TO_BIN", gmVariable::Int(1));
    g->SetByName(m_machine, "g_EXEMODE_CONVERT_DAE_TO_BIN_PALETIZE", gmVariable::Int(m_paletize));
    g->SetByName(m_machine, "g_EXEMODE_CONVERT_DAE_TO_BIN_FLAGS", gmVariable::Int(GetFlags()));
    // x and y carry the scale and z is 1.
    g->SetByName(m_machine, "g_EXEMODE_CONVERT_DAE_TO_BIN_SCALE", gmVariable::Vector(m_scale, m_scale, 1.0f));
    g->SetByName(m_machine, "g_EXEMODE_CONVERT_DAE_TO_BIN_FILENAME",
                 gmVariable::String(m_machine->NewString(m_model.c_str(), i32(m_model.size()))));
    RegisterMasterScriptLibraries(m_machine, true);
}

void VarrowToolApp_ConvertDaeToBin::BootScripts() {
    // A non-zero result from RunSource is taken as a compile failure; errors raised while the
    // script runs are caught by the error count in Init and Frame.
    if (m_machine->RunSource(kConvertDaeToBinScript) != 0) Fail("the conversion script did not compile");
}

bool VarrowToolApp_ConvertDaeToBin::Shutdown() {
    // The model that could not be read is still written, as the null value.
    if (!m_failed) {
        // A write that failed kept the old file, which must not pass for the new one.
        const gmVariable written = m_machine->GetGlobals()->GetByName(m_machine, "g_EXEMODE_CONVERT_DAE_TO_BIN_WRITTEN");
        const i64 size = FileSize(OutputPath());
        // The order matters: null means the script never reached its final assignment, false means
        // a failed write, then comes a missing file, then a file no larger than the serialized
        // null value.
        if (written.IsNull()) Fail("no model was written to " + OutputPath());
        else if (!written.IsTrue()) Fail("cannot write " + OutputPath());
        else if (size < 0) Fail("no model was written to " + OutputPath());
        else if (size <= kNullModelBytes) Fail("the model " + m_model + " could not be read; " + OutputPath() +
                                               " holds only the null value");
    }
    // Runs after the checks, because they read a global from the machine that the base Shutdown
    // destroys.
    return VarrowToolApp::Shutdown();
}

VarrowToolApp_ConvertGmToBin::VarrowToolApp_ConvertGmToBin(int argc, const char* const* argv)
    : VarrowToolApp(argc, argv) {
    // Arguments that are missing or null become empty strings.
    auto arg = [&](int i) { return i < argc && argv[i] ? std::string(argv[i]) : std::string(); };
    // The file arguments are the game's paths, mapped as the game maps them
    // (a plain name is under data-win32/, "/raw/PATH" a path of the host).
    m_source = arg(0);
    m_output = arg(1);
    m_global = arg(2);
    // The raw file is optional; AppMain requires at least three arguments after the switch.
    if (argc > 3) m_raw = arg(3);
}

void VarrowToolApp_ConvertGmToBin::RegisterScriptBindings() { RegisterMasterScriptLibraries(m_machine, true); }

void VarrowToolApp_ConvertGmToBin::BootScripts() {
    if (!CompileScriptFile(m_machine, m_source.c_str(), false, false, nullptr))
        return Fail("the script " + m_source + " did not compile or run");
    // The machine callback counts exceptions raised while the script ran, so a script that failed
    // part-way is refused even though it compiled.
    if (m_scriptErrors > 0) return Fail("a script error stopped " + m_source);
    gmVariable value = m_machine->GetGlobals()->GetByName(m_machine, m_global.c_str());
    if (value.IsNull()) return Fail("the script sets no global " + m_global);
    if (!m_raw.empty()) {
        varrow_misc::BinaryStreamerFile file;
        if (!file.OpenFile(1, m_raw.c_str())) return Fail("cannot open the raw file " + m_raw);
        common::StrongHandle<varrow_misc::RawBuffer> raw(file.ReadRawBuffer(-1));
        file.Close();
        // With a raw file, the value to pack becomes a table that holds the global's value under
        // the global's own name and the buffer under "rawbuffer".
        gmTableObject* table = m_machine->NewTable();
        table->SetByName(m_machine, m_global.c_str(), value);
        gmUserObject* wrapped = StrongWrapper<varrow_misc::RawBuffer>::Wrap(m_machine, raw.Get());
        if (!wrapped) return Fail("raw buffers are not registered");
        table->SetByName(m_machine, "rawbuffer", gmVariable::Object(wrapped->m_userType, reinterpret_cast<gmObject*>(wrapped)));
        value = gmVariable::Table(table);
        // Reachable while the pack is made.
        m_machine->GetGlobals()->SetByName(m_machine, m_global.c_str(), value);
    }
    std::string error;
    common::StrongHandle<varrow_misc::BinaryStreamerMemory> pack(varrow_misc::PackScriptValue(m_machine, value, &error));
    // A non-empty error is reported first; an empty or zero-byte pack is a separate failure.
    if (!error.empty()) return Fail("the value of " + m_global + " cannot be packed: " + error);
    if (!pack || pack->ByteSize() == 0) return Fail("the value of " + m_global + " packs to nothing");
    orm::WriteFailure_s failure;
    if (!pack->WriteMemoryToFile(m_output.c_str(), &failure))
        return Fail("cannot write " + failure.file + ": " + failure.reason);
    // Success asks to quit and leaves the exit status as it is.
    RequestQuit();
}

namespace {

template <class Tool>
int RunTool(int argc, char** argv) {
    // Follows AppMain's game path: the render hooks are installed before the app is made, and the
    // exit status is read before the app is deleted.
    tyx::InstallRenderLayerHooks();
    auto* app = new Tool(argc, argv);
    app->Run();
    const int status = app->GetExitStatus();
    delete app;
    return status;
}

}  // namespace

int RunConvertDaeToBinTool(int argc, char** argv) { return RunTool<VarrowToolApp_ConvertDaeToBin>(argc, argv); }
int RunConvertGmToBinTool(int argc, char** argv) { return RunTool<VarrowToolApp_ConvertGmToBin>(argc, argv); }
