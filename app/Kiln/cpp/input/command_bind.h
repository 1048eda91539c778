// The script type "Command" (kiln::Command) and its constructor K.NewCommand
// (owner, function, [threshold], [repeat], [waitForRelease]).
#pragma once

class gmMachine;

void gmRegisterInputCommandLib(gmMachine* machine);
