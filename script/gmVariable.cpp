/*
 * Maps operators to and from their script names, and renders any script value as bounded text. A
 * user type may supply its own text through the type record's string callback.
 */
#include "script/gmVariable.h"

#include "script/gmMachine.h"

#include <cinttypes>
#include <cstdio>
#include <strings.h>

namespace {
// Indexed by gmOperator, so the order must match the enum exactly: entry i names operator i (O_REM
// is "mod", O_BIT_INV is "bitinv"). The array is sized O_MAXOPERATORS, so adding an operator
// without a name leaves a null entry.
const char* const kOperatorNames[O_MAXOPERATORS] = {
    "getdot", "setdot", "getind", "setind", "add", "sub", "mul", "div",
    "mod", "bitor", "bitxor", "bitand", "shiftleft", "shiftright", "bitinv", "lt",
    "gt", "lte", "gte", "eq", "neq", "neg", "pos", "not",
};
}  // namespace

// A linear, case-insensitive scan over all 24 names. For example "ADD" gives O_ADD (4). A null or
// unmatched name gives O_MAXOPERATORS, which gmOperatorName turns back into "undefined".
gmOperator gmOperatorFromName(const char* name)
{
    if (!name) return O_MAXOPERATORS;
    for (int i = 0; i < O_MAXOPERATORS; ++i)
        if (strcasecmp(name, kOperatorNames[i]) == 0) return gmOperator(i);
    return O_MAXOPERATORS;
}

const char* gmOperatorName(int op)
{
    if (op < 0 || op >= O_MAXOPERATORS) return "undefined";
    return kOperatorNames[op];
}

// Clearing the first byte means a case that writes nothing still leaves an empty, terminated
// string. A null buffer or a size of zero or less returns the buffer untouched.
const char* gmVariable::FormatText(gmMachine* machine, char* buffer, int size) const
{
    if (!buffer || size <= 0) return buffer;
    buffer[0] = 0;
    switch (m_type) {
        case GM_NULL: snprintf(buffer, size_t(size), "null"); break;
        case GM_INT: snprintf(buffer, size_t(size), "%d", m_int); break;
        case GM_FLOAT: snprintf(buffer, size_t(size), "%g", double(m_float)); break;
        case GM_VEC3: {
            f32 x, y, z;
            GetVector(x, y, z);
            snprintf(buffer, size_t(size), "<%g,%g,%g>", double(x), double(y), double(z));
            break;
        }
        case GM_INT64: snprintf(buffer, size_t(size), "%" PRId64, m_int64); break;
        // Each 16-bit channel is scaled to 0..1 by dividing by 65535. For example 65535 prints as
        // 1 and 0 as 0.
        case GM_COLOR:
            snprintf(buffer, size_t(size), "<%g,%g,%g,%g>", double(ColorChannel(0) / 65535.0f),
                     double(ColorChannel(1) / 65535.0f), double(ColorChannel(2) / 65535.0f),
                     double(ColorChannel(3) / 65535.0f));
            break;
        case GM_STRING: snprintf(buffer, size_t(size), "%s", m_string ? m_string->GetString() : ""); break;
        case GM_TABLE:
            // Without a machine the type name falls back to "table"; the pointer shows object
            // identity.
            snprintf(buffer, size_t(size), "%s:%p", machine ? machine->TypeNameOf(m_type) : "table",
                     static_cast<void*>(m_ref));
            break;
        case GM_FUNCTION: {
            const char* name = m_function ? m_function->GetDebugName() : nullptr;
            snprintf(buffer, size_t(size), "%s()", name ? name : "__unknown");
            break;
        }
        default: {
            // Type ids the machine does not know are printed as "id:pointer". Known ones use the
            // type's string callback when it and the object exist, and otherwise "typename:object
            // (native pointer)".
            if (machine && machine->IsValidType(m_type)) {
                const gmTypeRecord& rec = machine->TypeRecord(m_type);
                gmUserObject* user = reinterpret_cast<gmUserObject*>(m_ref);
                if (rec.m_asString && user) {
                    // When EnterText refuses the object, "..." is written and the callback is not
                    // called. Each successful EnterText is paired with the LeaveText below.
                    if (!machine->EnterText(user)) {
                        snprintf(buffer, size_t(size), "...");
                        break;
                    }
                    rec.m_asString(machine, user, buffer, size);
                    machine->LeaveText();
                    // Forces the terminator so the text ends within size even when the callback
                    // fills the whole buffer.
                    buffer[size - 1] = 0;
                    break;
                }
                snprintf(buffer, size_t(size), "%s:%p (%p)", machine->TypeNameOf(m_type), static_cast<void*>(user),
                         user ? user->m_user : nullptr);
            } else {
                snprintf(buffer, size_t(size), "%d:%p", m_type, static_cast<void*>(m_ref));
            }
            break;
        }
    }
    return buffer;
}

const char* gmVariable::GetTextOrFormat(gmMachine* machine, char* buffer, int size) const
{
    // Returns the string object's own storage, not a copy, and leaves the buffer untouched. A
    // string variable with a null pointer falls through and formats as "".
    if (m_type == GM_STRING && m_string) return m_string->GetString();
    return FormatText(machine, buffer, size);
}

const char* gmVariable::FormatTypedText(gmMachine* machine, char* buffer, int size) const
{
    if (!buffer || size <= 0) return buffer;
    const char* typeName = machine ? machine->TypeNameOf(m_type) : "";
    // n is the length of the "typename: " prefix. When the prefix fails, or leaves no byte for
    // text (n >= size - 1), only the name is written. For example with size 8, "table: " gives n
    // 7, so the buffer holds just "table".
    int n = snprintf(buffer, size_t(size), "%s: ", typeName);
    if (n < 0 || n >= size - 1) {
        snprintf(buffer, size_t(size), "%s", typeName);
        return buffer;
    }
    // The value is written right after the prefix into the remaining size - n bytes, so the whole
    // result stays within size.
    FormatText(machine, buffer + n, size - n);
    return buffer;
}

