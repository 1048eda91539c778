/*
 * Finds the name that the registered documentation rows give one argument of a script function. It
 * walks every gmDocSet, keeps the sets that pass the owner rule, looks up the function's row in
 * each, and cuts the requested "name: ..." entry out of that row's argument text.
 */
#include "script/gmDoc.h"

#include <cstring>
#include <string>

namespace {

// Whether `name` is one of the space-separated names of `owners`.
bool OwnedBy(const char* owners, const char* name)
{
    const size_t length = std::strlen(name);
    for (const char* p = owners; *p;) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        // A whole-word match, so the owner "Vec4" does not match the name "Vec".
        if (size_t(end - p) == length && std::strncmp(p, name, length) == 0) return true;
        p = end;
    }
    return false;
}

const gmDocRow* FindRow(const gmDocSet& set, const char* function)
{
    for (int i = 0; i < set.Count(); ++i)
        if (std::strcmp(set.Rows()[i].m_name, function) == 0) return &set.Rows()[i];
    return nullptr;
}

}  // namespace

const char* gmDocArgumentName(const char* typeName, const char* function, int index, const char* fallback)
{
    if (!function || index < 0) return fallback;
    const gmDocRow* row = nullptr;
    for (const gmDocSet* set = gmDocSet::First(); set; set = set->Next()) {
        const bool type = set->Kind() == gmDocKind::Type;
        // With a type name, only type sets listing it as an owner count; without one, every table
        // set counts and all type sets are skipped.
        if (typeName ? !(type && OwnedBy(set->Owners(), typeName)) : type) continue;
        const gmDocRow* found = FindRow(*set, function);
        if (!found) continue;
        // A function that several tables document differently has no one name.
        if (row && std::strcmp(row->m_arguments, found->m_arguments) != 0) return fallback;
        row = found;
    }
    if (!row || !row->m_arguments) return fallback;
    // "name: kinds ...; name: kinds ..."
    const char* p = row->m_arguments;
    for (int i = 0; i < index; ++i) {
        p = std::strstr(p, "; ");
        if (!p) return fallback;
        p += 2;
    }
    const char* colon = std::strchr(p, ':');
    const char* next = std::strstr(p, "; ");
    if (!colon || (next && next < colon) || colon == p) return fallback;
    // The result lives in a per-thread string, so the pointer stays valid only until the next call
    // on the same thread.
    thread_local std::string name;
    name.assign(p, size_t(colon - p));
    return name.c_str();
}
