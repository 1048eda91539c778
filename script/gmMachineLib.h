// The machine library: the global functions every script has (types,
// collector control, threads, run modes, block and signal, thread states,
// table utilities, format) and the "gmState" type. The machine registers it
// when it is constructed.
#pragma once
#include "script/gmConfig.h"

#include <string>

class gmMachine;
class gmThread;
struct gmVariable;

void gmMachineLibRegister(gmMachine* machine);

// Type id of "gmState" on a machine (0 before registration).
i32 gmStateTypeId(const gmMachine* machine);

// format: builds the text of a format string and its arguments (the values
// after the format) the way the script function does. Conversions are parsed
// here and rebuilt as a bounded printf spec; %n, '*' and length modifiers
// never reach printf.
std::string gmFormatText(const char* format, const gmVariable* args, int argCount);
