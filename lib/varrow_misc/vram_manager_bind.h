// The script face of the video-memory manager: the type "VramManager" with its
// constructor NewVramManager, and six global functions in K.
#pragma once

class gmMachine;

void RegisterVramManagerScriptLib(gmMachine* machine);
