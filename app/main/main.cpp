// The game executable: the engine already exists (it is made before any static
// constructor runs); initialise it with the command line and shut it down.
#include "engine/core/engine.h"

int main(int argc, char** argv) {
    orm::Engine_c* engine = orm::GetEngine();
    if (!engine) return 1;
    engine->SetName("Marrowbright");
    engine->Init(argc, argv);
    engine->Update();
    orm::ShutdownEngine();
    return 0;
}
