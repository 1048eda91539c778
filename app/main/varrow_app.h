// The game application: every game-side service is set up in Init and torn
// down in Shutdown; Frame runs one frame of the game.
#pragma once
#include "engine/framework/orm_app.h"

class gmMachine;

class VarrowApp : public framework::orm_App {
public:
    VarrowApp(int argc, const char* const* argv) : framework::orm_App(argc, argv) {}
    bool Init() override;
    bool Shutdown() override;
    void Frame() override;
    void EndFrame() override;

    // The script machine (null until Init made it).
    gmMachine* GetMachine() const { return m_machine; }

protected:
    // Creates the machine, registers the libraries and boots
    // /apphome/scripts/modules.gm.
    bool InitScript();
    // The application's update before the script pass: input for this frame.
    virtual void Update();
    void RunScript();
    void ShutdownScript();
    void DrainScriptLog();

    bool m_frameFlag = false;
    gmMachine* m_machine = nullptr;
    double m_gameTime = 0.0;  // seconds of game clock not yet given to script
};

class VarrowMain : public VarrowApp {
public:
    VarrowMain(int argc, const char* const* argv) : VarrowApp(argc, argv) {}
    bool Init() override;
    bool Shutdown() override;
};

int AppMain(int argc, char** argv);
