// Native operator sets of the basic types.
#include "script/gmMachine.h"

void gmInstallBasicOperators(i32 type, gmNativeOperator* operators)
{
    for (int i = 0; i < O_MAXOPERATORS; ++i) operators[i] = nullptr;
    operators[O_EQ] = gmGenericEq;
    operators[O_NEQ] = gmGenericNeq;
    operators[O_NOT] = gmGenericNot;
    if (type >= GM_ARRAY_FIRST) operators[O_GETIND] = gmUserGetInd;
    // The arithmetic, comparison and member operators of int, float, vector,
    // int64, colortype, string and table are installed here by the operators
    // module; null and function keep the generic three.
}
