// The two conversion tools of the executable: "-convert_dae_to_bin" turns a
// Collada model into the game's binary model file through a built-in script;
// "-convert_gm_to_bin" runs a script file and packs one of its globals into a
// data file. Both hide the window, set scripting up with K.Exit as their only
// module function, run, and quit.
//
// A tool ends with status 1, and says why on standard error, when a script
// error stops its work or when it writes no output (or, for a model, only the
// null value of an unreadable file, which it still writes).
#pragma once
#include <string>

#include "app/main/varrow_app.h"

class VarrowToolApp : public VarrowApp {
public:
    // A tool draws nothing: it starts headless.
    VarrowToolApp(int argc, const char* const* argv) : VarrowApp(argc, argv) {
        SetStartupOptions(framework::kStartupHeadless);
    }

    bool Init() override;
    bool Shutdown() override;
    void Frame() override;
    u32 GetStoreAppId() override { return 0; }

protected:
    // Ends the tool with status 1 after the current frame.
    void Fail(const std::string& why);
    // After the run: the output's check (status 1 when it fails).
    virtual bool OutputIsWhole() const { return true; }

    bool m_failed = false;
};

class VarrowToolApp_ConvertDaeToBin : public VarrowToolApp {
public:
    // argv[0] is the model file (the first argument after the switch).
    VarrowToolApp_ConvertDaeToBin(int argc, const char* const* argv);

    void RegisterScriptBindings() override;
    void BootScripts() override;
    bool Shutdown() override;

    i32 GetPaletize() const { return m_paletize; }
    i32 GetFlags() const { return 1 + (m_backToFront ? 2 : 0) + (m_storeCenter ? 8 : 0); }
    f32 GetScale() const { return m_scale; }
    // The file the conversion writes: the model's path plus ".bin".
    std::string OutputPath() const;

private:
    i32 m_paletize = 0;
    bool m_backToFront = false;
    bool m_storeCenter = false;
    f32 m_scale = 1.0f;
    std::string m_model;
};

class VarrowToolApp_ConvertGmToBin : public VarrowToolApp {
public:
    // argv: source, output, global name, [raw file].
    VarrowToolApp_ConvertGmToBin(int argc, const char* const* argv);

    void RegisterScriptBindings() override;
    void BootScripts() override;

private:
    std::string m_source, m_output, m_global, m_raw;
};

// The tool's whole run: its exit status.
int RunConvertDaeToBinTool(int argc, char** argv);
int RunConvertGmToBinTool(int argc, char** argv);
