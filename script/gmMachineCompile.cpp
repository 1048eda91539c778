// The machine's compile entry.
#include "script/gmMachine.h"

gmFunctionObject* gmMachine::CompileFunction(const char* source, int* errors, const char* fileName)
{
    (void)source;
    m_log.Print("error (0) no compiler in this build (%s)", fileName ? fileName : "unknown");
    if (errors) *errors = 1;
    return nullptr;
}
