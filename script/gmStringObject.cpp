#include "script/gmStringObject.h"

#include "script/gmMachine.h"

void gmStringObject::Destruct(gmMachine* machine) { machine->FreeStringObject(this); }
