// A graph the collector tests walk: a global `root` table holding `branches`
// tables of `leaves` empty tables each.
#pragma once
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

inline gmTableObject* MakeGlobalTableTree(gmMachine& m, int branches, int leaves)
{
    gmTableObject* root = m.NewTable();
    m.GetGlobals()->SetByName(&m, "root", gmVariable::Table(root));
    for (int i = 0; i < branches; ++i) {
        gmTableObject* t = m.NewTable();
        root->Set(&m, gmVariable::Int(i), gmVariable::Table(t));
        for (int j = 0; j < leaves; ++j) t->Set(&m, gmVariable::Int(j), gmVariable::Table(m.NewTable()));
    }
    return root;
}
