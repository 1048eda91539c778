// The game application: every game-side service is set up in Init and torn
// down in Shutdown; Frame runs one frame of the game.
#pragma once
#include "engine/framework/orm_app.h"

class VarrowApp : public framework::orm_App {
public:
    VarrowApp(int argc, const char* const* argv) : framework::orm_App(argc, argv) {}
    bool Init() override;
    bool Shutdown() override;
    void Frame() override;
    void EndFrame() override;

protected:
    bool m_frameFlag = false;
};

class VarrowMain : public VarrowApp {
public:
    VarrowMain(int argc, const char* const* argv) : VarrowApp(argc, argv) {}
    bool Init() override;
    bool Shutdown() override;
};

int AppMain(int argc, char** argv);
