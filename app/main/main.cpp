// The game executable. The engine already exists (it is made before any static
// constructor runs); AppMain builds the application and runs it.
#include "app/main/varrow_app.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }
