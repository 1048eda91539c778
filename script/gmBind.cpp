// The binding framework (see gmBind.h).
#include "script/gmBind.h"

#include "engine/core/std_string.h"
#include "script/gmDoc.h"
#include "script/gmVector4.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_set>

namespace {

// One class as registered on one machine. Records stay at a fixed address
// for the life of the process (function objects carry a pointer to theirs).
struct ClassState {
    // The machine this record was last registered on; StateOfCall compares it with the calling
    // thread's machine.
    const gmMachine* machine = nullptr;
    // Key of the native class; together with the machine it indexes Registry::byClass.
    const void* classKey = nullptr;
    i32 typeId = 0;
    // The binding whose records and name the class was registered from; error messages and
    // SameTypeName read its m_name.
    const gmBindingClass* binding = nullptr;
    // The class's own trace callback; StrongWrapperTraceMembers calls it after greying the
    // variable members.
    gmTraceCallback trace = nullptr;
    // Called with the native pointer when a value is destructed or SW_Zero is called.
    void (*release)(void*) = nullptr;
    i32 (*refCount)(const void*) = nullptr;
    // Name to descriptor for the writable data members only: read-only members and functions are
    // never added.
    gmBindMemberMap settable;
    gmBindMemberMap methods;  // every member and method name
    gmBindMemberMap typeMethods;  // the methods registered as functions of the type
    // Offsets of the GM_BIND_VARIABLE members, whose references the collector must grey.
    std::vector<u32> tracedOffsets;
    // Indexed by record index, so a GM_BIND_FUNCTION descriptor's upper 16 bits select the
    // function object.
    std::vector<gmFunctionObject*> recordFunctions;  // per record: the function object of a stand-alone method
    BoundTypeInfo info;
    // What the checks of every call compare against: the machine's
    // incarnation and the type's name object when the class was registered.
    u64 incarnation = 0;
    // Compared by pointer in IsCurrent while the machine's incarnation is unchanged.
    const gmStringObject* typeName = nullptr;
    // Every member and method name of the class as a string of the machine ->
    // the index of its entry in memberEntries; made on the first member
    // access through the type's operators, persistent.
    gmTableObject* memberTable = nullptr;
    // The incarnation the member table was built in; a different one makes FindMember rebuild the
    // table.
    u64 memberTableIncarnation = 0;
    struct MemberEntry {
        // The same packed descriptor as in the maps: kind in the low 16 bits, offset or record
        // index in the high 16 bits.
        u32 descriptor;
        bool settable;
    };
    // Filled in the iteration order of methods; the member table's int values index into it.
    std::vector<MemberEntry> memberEntries;
};

struct Registry {
    // Keyed by (machine, class key), so the same class registered on two machines gets two
    // records; the unique_ptr keeps each record at a fixed address.
    std::map<std::pair<const gmMachine*, const void*>, std::unique_ptr<ClassState>> byClass;
    std::unordered_set<const void*> states;  // every ClassState ever made
    // Type id to the info of the class last registered under that id, on any machine.
    std::map<i32, const BoundTypeInfo*> boundTypes;
    std::map<gmNativeFunction, NativeFunctionInfo> functions;
};

Registry& GetRegistry()
{
    // The registry is never destroyed, so the records it owns outlive every static object that
    // might still reach them.
    static Registry* registry = new Registry();
    return *registry;
}

// Declared early because IsCurrent recognises bound types by this destruct callback.
void StrongWrapperDestruct(gmMachine* machine, gmUserObject* object);

// A registration is current when the machine's type still is that class: a
// machine made later at the same address, or cleared since, has other types.
// Within the incarnation the class was registered in, the type's name object
// is the one registration made (names are interned); otherwise the names are
// compared.
[[gnu::noinline]] bool SameTypeName(const ClassState* s, const gmMachine* machine, i32 type)
{
    // The slow path of IsCurrent, kept out of line so the inlined fast path stays small.
    return std::strcmp(machine->TypeNameOf(type), s->binding->m_name) == 0;
}

GM_FORCEINLINE bool IsCurrent(const ClassState* s, const gmMachine* machine, i32 type)
{
    if (!s || !machine->IsValidType(type)) return false;
    const gmTypeRecord& rec = machine->TypeRecord(type);
    // A type whose destruct callback is not StrongWrapperDestruct was not made by RegisterClass,
    // so no record can belong to it.
    if (rec.m_destruct != &StrongWrapperDestruct) return false;
    if (GM_LIKELY(s->incarnation == machine->Incarnation() && rec.m_name == s->typeName && rec.m_name)) return true;
    return SameTypeName(s, machine, type);
}

// The classes of one machine by type id (null where none), looked up
// through a one-entry cache of the last machine asked about.
struct MachineTypes {
    const gmMachine* machine = nullptr;
    std::vector<ClassState*> byType;
};

MachineTypes* TypesOf(const gmMachine* machine, bool make)
{
    // One cache entry per thread, holding the last machine asked about, so repeated calls for the
    // same machine skip the map search.
    static thread_local MachineTypes* t_last = nullptr;
    if (t_last && t_last->machine == machine) return t_last;
    // Never destroyed, so the MachineTypes pointers cached in t_last stay valid.
    static std::map<const gmMachine*, std::unique_ptr<MachineTypes>>* s_all =
        new std::map<const gmMachine*, std::unique_ptr<MachineTypes>>();
    auto it = s_all->find(machine);
    if (it == s_all->end()) {
        // Lookups that may not create anything return null for a machine that has no classes
        // registered.
        if (!make) return nullptr;
        it = s_all->emplace(machine, std::make_unique<MachineTypes>()).first;
        it->second->machine = machine;
    }
    t_last = it->second.get();
    return t_last;
}

ClassState* StateOfType(const gmMachine* machine, i32 type)
{
    const MachineTypes* types = TypesOf(machine, false);
    if (!types || type < 0 || size_t(type) >= types->byType.size()) return nullptr;
    ClassState* s = types->byType[size_t(type)];
    // A slot can still hold a record from before the machine was cleared; IsCurrent filters such
    // records out.
    return s && IsCurrent(s, machine, type) ? s : nullptr;
}

// Whether a function's user data is a class record of this file. Records are
// never freed, so a pointer once found among them stays one: the answers are
// kept in a small direct-mapped cache in front of the registry's set.
thread_local const void* t_knownStates[64] = {};

[[gnu::noinline]] bool FindClassState(const void* data, size_t slot)
{
    // Only positive answers are cached, so an address that is not a record is searched in the set
    // on every call.
    if (!data || !GetRegistry().states.count(data)) return false;
    t_knownStates[slot] = data;
    return true;
}

GM_FORCEINLINE bool IsClassState(const void* data)
{
    // The slot comes from address bits 6 to 11; for example, address 0x1040 gives (0x1040 >> 6) &
    // 63 = 1.
    const size_t slot = (reinterpret_cast<uintptr_t>(data) >> 6) & 63;
    // The null check keeps an empty slot from matching a null pointer.
    if (GM_LIKELY(t_knownStates[slot] == data && data)) return true;
    return FindClassState(data, slot);
}

// The class a shared method or bound method was registered for: its
// function's user data, accepted only when it is the registered record of
// the receiver's type or of some class on this machine.
GM_FORCEINLINE ClassState* StateOfCall(gmThread* thread)
{
    const gmFunctionObject* f = thread->GetFunctionObject();
    if (!f) return nullptr;
    void* data = f->GetUserData();
    if (!IsClassState(data)) return nullptr;
    ClassState* s = static_cast<ClassState*>(data);
    // The record must belong to the caller's machine and still own its type id, so a function
    // object left over from a cleared machine gets null.
    return s->machine == thread->GetMachine() && IsCurrent(s, s->machine, s->typeId) ? s : nullptr;
}

// "m_health" becomes "health" and "_x" becomes "x"; other names are used unchanged.
std::string MemberName(const char* name)
{
    if (!name) return std::string();
    if (std::strncmp(name, "m_", 2) == 0) return name + 2;
    if (name[0] == '_') return name + 1;
    return name;
}

gmVariable ReadMember(const ClassState* s, void* object, u32 descriptor)
{
    // For example, an int member at offset 8 has descriptor (8 << 16) | GM_BIND_INT.
    const u32 kind = descriptor & 0xFFFF;
    const u32 offset = descriptor >> 16;
    // For functions the upper half is the record index, not an offset, so no native object is
    // needed.
    if (kind == GM_BIND_FUNCTION) {
        if (offset < s->recordFunctions.size() && s->recordFunctions[offset])
            return gmVariable::Function(s->recordFunctions[offset]);
        return gmVariable();
    }
    if (!object) return gmVariable();
    const u8* p = static_cast<const u8*>(object) + offset;
    gmVariable v;
    switch (kind) {
        case GM_BIND_INT: {
            // memcpy reads the member whatever its alignment within the native object.
            i32 i;
            std::memcpy(&i, p, 4);
            v.SetInt(i);
            break;
        }
        case GM_BIND_FLOAT: {
            f32 f;
            std::memcpy(&f, p, 4);
            v.SetFloat(f);
            break;
        }
        case GM_BIND_VECTOR3:
        case GM_BIND_VECTOR2: {
            // A vector2 member fills x and y and leaves z at 0.
            f32 c[3] = {0, 0, 0};
            std::memcpy(c, p, kind == GM_BIND_VECTOR3 ? 12 : 8);
            v.SetVector(c[0], c[1], c[2]);
            break;
        }
        case GM_BIND_BOOL: v.SetInt(*p ? 1 : 0); break;
        // The variable member is copied byte for byte, with no conversion.
        case GM_BIND_VARIABLE: std::memcpy(static_cast<void*>(&v), p, sizeof(v)); break;
        default: break;
    }
    return v;
}

void WriteMember(void* object, u32 descriptor, const gmVariable& value)
{
    // Every kind copies the raw words of the value into the member at the descriptor's offset; an
    // unknown kind writes nothing.
    u8* p = static_cast<u8*>(object) + (descriptor >> 16);
    switch (descriptor & 0xFFFF) {
        case GM_BIND_INT:
        case GM_BIND_FLOAT: {
            const u32 w = value.m_word0;
            std::memcpy(p, &w, 4);
            break;
        }
        case GM_BIND_VECTOR3: {
            const u32 w[3] = {value.Word(0), value.Word(1), value.Word(2)};
            std::memcpy(p, w, 12);
            break;
        }
        case GM_BIND_VECTOR2: {
            const u32 w[2] = {value.Word(0), value.Word(1)};
            std::memcpy(p, w, 8);
            break;
        }
        case GM_BIND_BOOL: *p = value.m_word0 != 0 ? 1 : 0; break;
        case GM_BIND_VARIABLE: std::memcpy(p, static_cast<const void*>(&value), sizeof(value)); break;
        default: break;
    }
}

gmVariable GetByMap(const ClassState* s, const gmBindMemberMap& map, void* object, const char* name)
{
    if (!name) return gmVariable();
    auto it = map.find(name);
    return it == map.end() ? gmVariable() : ReadMember(s, object, it->second);
}

bool SetByMap(const gmBindMemberMap& map, void* object, const char* name, const gmVariable& value)
{
    if (!name || !object) return false;
    auto it = map.find(name);
    if (it == map.end()) return false;
    WriteMember(object, it->second, value);
    return true;
}

gmVariable InfoGet(gmThread* thread, const BoundTypeInfo* info, void* object, const char* name)
{
    // The info's type id is resolved on the calling thread's machine; when that machine has no
    // current class for it, the read gives null and a write fails.
    const ClassState* s = StateOfType(thread->GetMachine(), info->m_typeId);
    return s ? GetByMap(s, s->methods, object, name) : gmVariable();
}
gmVariable InfoGetAlternate(gmThread* t, const BoundTypeInfo* info, void* object, const char* name)
{
    return InfoGet(t, info, object, name);
}
bool InfoSet(gmThread* thread, const BoundTypeInfo* info, void* object, const char* name, const gmVariable& value)
{
    const ClassState* s = StateOfType(thread->GetMachine(), info->m_typeId);
    return s && SetByMap(s->settable, object, name, value);
}
bool InfoSetAlternate(gmThread* t, const BoundTypeInfo* info, void* object, const char* name, const gmVariable& value)
{
    return InfoSet(t, info, object, name, value);
}

void* NativeOf(const gmVariable& v) { return v.m_user ? v.m_user->m_user : nullptr; }

// The entry of a member named by a script key, null when the class has no
// such member (or the key is no string). The member table is the by-name map
// as strings of the machine, so a lookup compares no text.
const ClassState::MemberEntry* FindMember(gmMachine* machine, ClassState* s, const gmVariable& key)
{
    // Only string keys can name members, since the table is keyed by strings of the machine.
    if (!key.IsString()) return nullptr;
    if (GM_UNLIKELY(!s->memberTable || s->memberTableIncarnation != machine->Incarnation())) {
        // Collection is off while the table and its key strings are made, so nothing is reclaimed
        // before MakePersistent runs; the earlier GC state is restored afterwards.
        const bool was = machine->EnableGC(false);
        gmTableObject* table = machine->NewTable();
        s->memberEntries.clear();
        for (const auto& [name, descriptor] : s->methods) {
            const i32 index = i32(s->memberEntries.size());
            s->memberEntries.push_back({descriptor, s->settable.count(name) != 0});
            table->Set(machine, gmVariable::String(machine->NewString(name.c_str(), i32(name.size()))),
                       gmVariable::Int(index));
        }
        machine->MakePersistent(table);
        s->memberTable = table;
        s->memberTableIncarnation = machine->Incarnation();
        machine->EnableGC(was);
    }
    const gmVariable* v = s->memberTable->FindString(key.m_string);
    // The string key is looked up in the member table, so a lookup costs no text comparison; a key
    // that is not found gives null, and a found key's int value indexes memberEntries.
    return v && v->IsInt() ? &s->memberEntries[size_t(v->m_int)] : nullptr;
}

// getdot and getind: [object, key] -> [member]; methods and constants in the
// type's variables stay reachable through getind.
void StrongWrapperGetDot(gmThread* thread, gmVariable* operands)
{
    gmMachine* m = thread->GetMachine();
    ClassState* s = StateOfType(m, operands[0].m_type);
    const ClassState::MemberEntry* e = s ? FindMember(m, s, operands[1]) : nullptr;
    // Unknown members and non-class values give null; data members of a released value (null
    // native pointer) also give null, but methods are still returned.
    operands[0] = e ? ReadMember(s, NativeOf(operands[0]), e->descriptor) : gmVariable();
}

void StrongWrapperGetInd(gmThread* thread, gmVariable* operands)
{
    const i32 type = operands[0].m_type;
    const gmVariable key = operands[1];
    StrongWrapperGetDot(thread, operands);
    // Any null result, including a member whose value is null, falls back to the type's variables
    // under the same key.
    if (operands[0].IsNull()) operands[0] = thread->GetMachine()->GetTypeVariable(type, key);
}

// setdot: [object, value, key]. An unknown name changes nothing.
void StrongWrapperSetDot(gmThread* thread, gmVariable* operands)
{
    gmMachine* m = thread->GetMachine();
    ClassState* s = StateOfType(m, operands[0].m_type);
    const ClassState::MemberEntry* e = s ? FindMember(m, s, operands[2]) : nullptr;
    void* object = NativeOf(operands[0]);
    // Read-only members, methods and released values are all left unchanged.
    if (e && e->settable && object) WriteMember(object, e->descriptor, operands[1]);
}

// setind: [object, index, value]: index and value change places, then as setdot.
void StrongWrapperSetInd(gmThread* thread, gmVariable* operands)
{
    // Swapping the operands gives setdot's order of [object, value, key].
    const gmVariable index = operands[1];
    operands[1] = operands[2];
    operands[2] = index;
    StrongWrapperSetDot(thread, operands);
}

void StrongWrapperDestruct(gmMachine* machine, gmUserObject* object)
{
    ClassState* s = StateOfType(machine, object->m_userType);
    // release runs only while the type still belongs to the record; m_user is cleared in every
    // case.
    if (object->m_user && s && s->release) s->release(object->m_user);
    object->m_user = nullptr;
}

bool StrongWrapperTraceMembers(gmMachine* machine, gmUserObject* object, gmGarbageCollector* gc, int workLeft,
                               int& workDone)
{
    // Without a current record there is nothing to trace, and returning true reports tracing as
    // finished.
    ClassState* s = StateOfType(machine, object->m_userType);
    if (!s) return true;
    if (const u8* native = static_cast<const u8*>(object->m_user)) {
        // Each variable member holding a reference is greyed and counts as one unit of work.
        for (u32 offset : s->tracedOffsets) {
            gmVariable v;
            std::memcpy(static_cast<void*>(&v), native + offset, sizeof(v));
            if (gmIsRefType(v.m_type)) {
                gc->GreyObject(v.m_ref);
                ++workDone;
            }
        }
    }
    return s->trace ? s->trace(machine, object, gc, workLeft, workDone) : true;
}

// --- the shared methods ----------------------------------------------------------

int s_gmZeroStrongHandleWrapper(gmThread* thread)
{
    const gmVariable self = thread->GetThis();
    // Values of non-user types and values already released are ignored.
    if (self.m_type <= GM_FUNCTION || !self.m_user || !self.m_user->m_user) return GM_OK;
    ClassState* s = StateOfType(thread->GetMachine(), self.m_type);
    if (!s || !s->release) return GM_OK;
    void* object = self.m_user->m_user;
    // m_user is cleared before release runs, so the value already reads as released while release
    // is running.
    self.m_user->m_user = nullptr;
    s->release(object);
    return GM_OK;
}

int s_gmGetRefCountStrongHandleWrapper(gmThread* thread)
{
    const gmVariable self = thread->GetThis();
    ClassState* s = self.m_type > GM_FUNCTION ? StateOfType(thread->GetMachine(), self.m_type) : nullptr;
    void* object = self.m_type > GM_FUNCTION ? NativeOf(self) : nullptr;
    thread->PushInt(s && object ? s->refCount(object) : 0);
    return GM_OK;
}

int s_gmIsStrongWrapper(gmThread* thread)
{
    thread->PushInt(1);
    return GM_OK;
}

int s_gmEqual(gmThread* thread)
{
    ClassState* s = StateOfCall(thread);
    if (!s) return GM_OK;
    const gmVariable self = thread->GetThis();
    const gmVariable other = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    // Returning without a push gives the script null when either value is not of this class.
    if (other.m_type != s->typeId || self.m_type != s->typeId) return GM_OK;
    thread->PushInt(NativeOf(self) == NativeOf(other) ? 1 : 0);
    return GM_OK;
}

int s_gmGetTypeVariables(gmThread* thread)
{
    ClassState* s = StateOfCall(thread);
    if (!s) return GM_OK;
    if (gmTableObject* vars = thread->GetMachine()->GetTypeVariables(s->typeId)) thread->PushTable(vars);
    return GM_OK;
}

// Appended to every class with index -1, so each becomes a function of the type rather than a
// member.
const gmBindingRecord kSharedMethods[] = {
    {&s_gmZeroStrongHandleWrapper, GM_BIND_METHOD, "SW_Zero", 0, GM_BIND_FUNCTION, "s_gmZeroStrongHandleWrapper",
     __FILE__, __LINE__},
    {&s_gmEqual, GM_BIND_METHOD, "SW_CmpCPPObject", 0, GM_BIND_FUNCTION, "s_gmEqual", __FILE__, __LINE__},
    {&s_gmIsStrongWrapper, GM_BIND_METHOD, "SW_IsStrongWrapper", 0, GM_BIND_FUNCTION, "s_gmIsStrongWrapper", __FILE__,
     __LINE__},
    {&s_gmGetTypeVariables, GM_BIND_METHOD, "SW_GetTypeVariables", 0, GM_BIND_FUNCTION, "s_gmGetTypeVariables",
     __FILE__, __LINE__},
    {&s_gmGetRefCountStrongHandleWrapper, GM_BIND_METHOD, "SW_GetRefCount", 0, GM_BIND_FUNCTION,
     "s_gmGetRefCountStrongHandleWrapper", __FILE__, __LINE__},
};

// The shared methods in the script reference (script/gmDoc.h).
const gmDocRow kSharedMethodDocs[] = {
    {"SW_Zero", "", "nothing",
     "Releases the value's native object now; the value stays and its methods then refuse to run."},
    {"SW_CmpCPPObject", "other: any -- the value compared with", "int or null -- 1 when both hold the same object, else 0",
     "Compares the native objects of two values of this type; null when other is of another type."},
    {"SW_IsStrongWrapper", "", "int -- always 1", "Tells a bound native object from other values."},
    {"SW_GetTypeVariables", "", "table", "The table of values shared by every value of this type."},
    {"SW_GetRefCount", "", "int -- references, 0 once released", "How many references hold the native object."},
};
GM_DOC_TYPE("*", kSharedMethodDocs);

// The member access of bound types.
const gmDocRow kMemberOperatorDocs[] = {
    {"getdot", "", "any", "`value.name`: a data member, a method or a type value by name; null for an unknown name."},
};
GM_DOC_TYPE("*", kMemberOperatorDocs);

}  // namespace

// ---------------------------------------------------------------------------

const BoundTypeInfo* FindBoundTypeInfo(i32 typeId)
{
    Registry& r = GetRegistry();
    auto it = r.boundTypes.find(typeId);
    return it == r.boundTypes.end() ? nullptr : it->second;
}

const NativeFunctionInfo* FindNativeFunctionInfo(gmNativeFunction function)
{
    Registry& r = GetRegistry();
    auto it = r.functions.find(function);
    return it == r.functions.end() ? nullptr : &it->second;
}

i32 gmbind_internal::ClassTypeId(const gmMachine* machine, const void* classKey)
{
    Registry& r = GetRegistry();
    auto it = r.byClass.find({machine, classKey});
    // Returns 0 when the class was never registered on the machine or its registration is no
    // longer current.
    if (it == r.byClass.end() || !IsCurrent(it->second.get(), machine, it->second->typeId)) return 0;
    return it->second->typeId;
}

i32 gmbind_internal::RegisterClass(gmMachine* machine, const gmBindingClass& binding, gmNativeFunction constructor,
                                   gmTraceCallback trace, gmAsStringCallback toText, void (*release)(void*),
                                   i32 (*refCount)(const void*), const void* classKey)
{
    Registry& r = GetRegistry();
    // A second registration of the same class on the same machine reuses the record, so function
    // objects made earlier still point to a valid record.
    std::unique_ptr<ClassState>& slot = r.byClass[{machine, classKey}];
    if (!slot) slot = std::make_unique<ClassState>();
    ClassState* s = slot.get();
    r.states.insert(s);
    // A class registered again on the same machine keeps its record (function
    // objects of the earlier type still point at it).
    MachineTypes* types = TypesOf(machine, true);
    // The old type id is unhooked from the per-machine table and from the machine's bound-class
    // slot, but only where they still point at this record.
    if (s->typeId) {
        if (size_t(s->typeId) < types->byType.size() && types->byType[size_t(s->typeId)] == s)
            types->byType[size_t(s->typeId)] = nullptr;
        if (machine->TypeBoundClass(s->typeId) == s) machine->SetTypeBoundClass(s->typeId, nullptr);
    }
    s->machine = machine;
    s->classKey = classKey;
    s->binding = &binding;
    s->trace = trace;
    s->release = release;
    s->refCount = refCount;
    s->settable.clear();
    s->methods.clear();
    s->typeMethods.clear();
    s->tracedOffsets.clear();
    // A negative record count is treated as 0.
    s->recordFunctions.assign(size_t(binding.m_recordCount > 0 ? binding.m_recordCount : 0), nullptr);

    // Collection stays off until registration ends, so the new function objects and strings
    // survive until they are made persistent.
    const bool was = machine->EnableGC(false);
    const i32 type = machine->DefineType(binding.m_name, 0);
    s->typeId = type;
    s->incarnation = machine->Incarnation();
    s->typeName = machine->TypeRecord(type).m_name;
    // Dropping the member table makes FindMember rebuild it from the new maps.
    s->memberTable = nullptr;
    s->memberTableIncarnation = 0;
    if (types->byType.size() <= size_t(type)) types->byType.resize(size_t(type) + 1, nullptr);
    types->byType[size_t(type)] = s;

    std::vector<gmFunctionEntry> typeFunctions;
    std::vector<const gmBindingRecord*> typeDirect;  // per type function: its record
    // Records that carry a function are entered in the registry's function info whether they are
    // methods or members.
    auto addRecord = [&](const gmBindingRecord& rec, int index) {
        if (rec.m_function)
            r.functions[rec.m_function] =
                NativeFunctionInfo{rec.m_nativeName, rec.m_sourcePath, rec.m_sourceLine, rec.m_arguments};
        // Method records become functions of the type, with this record as their user data; shared
        // methods take index 0 in their descriptor.
        if (rec.m_kind == GM_BIND_FUNCTION && (rec.m_flags & GM_BIND_METHOD)) {
            if (!rec.m_function || !rec.m_scriptName) return;
            typeFunctions.push_back({rec.m_scriptName, rec.m_function, s});
            typeDirect.push_back(&rec);
            s->typeMethods[rec.m_scriptName] = (u32(index < 0 ? 0 : index) << 16) | GM_BIND_FUNCTION;
            return;
        }
        // Only the class's own records (index 0 or above) become members.
        if (index < 0) return;
        const std::string name = MemberName(rec.m_scriptName);
        u32 descriptor;
        if (rec.m_kind == GM_BIND_FUNCTION) {
            if (!rec.m_function) return;
            // A stand-alone function object with this record as user data, so StateOfCall accepts
            // calls made through it.
            gmFunctionObject* f = machine->NewFunction(rec.m_function);
            f->SetUserData(s);
            machine->MakePersistent(f);
            s->recordFunctions[size_t(index)] = f;
            descriptor = (u32(index) << 16) | GM_BIND_FUNCTION;
        } else {
            // The descriptor has 16 bits for the offset, so a record at offset 0x10000 or higher,
            // or with an unknown kind, is skipped.
            if (rec.m_kind < GM_BIND_INT || rec.m_kind > GM_BIND_VARIABLE || rec.m_offset > 0xFFFF) return;
            descriptor = (rec.m_offset << 16) | rec.m_kind;
            if (rec.m_kind == GM_BIND_VARIABLE) s->tracedOffsets.push_back(rec.m_offset);
        }
        // Function members are never settable; read-only data members are readable only.
        if (!(rec.m_flags & GM_BIND_READONLY) && rec.m_kind != GM_BIND_FUNCTION) s->settable[name] = descriptor;
        s->methods[name] = descriptor;
    };
    // The class's own records are added before the shared methods.
    for (int i = 0; i < binding.m_recordCount; ++i) addRecord(binding.m_records[i], i);
    for (const gmBindingRecord& rec : kSharedMethods) addRecord(rec, -1);

    // With variable members, StrongWrapperTraceMembers replaces trace and calls it itself after
    // greying those members.
    machine->SetTypeCallbacks(type, s->tracedOffsets.empty() ? trace : &StrongWrapperTraceMembers,
                              &StrongWrapperDestruct, toText);
    machine->SetTypeBoundClass(type, s);

    if (constructor) {
        // A class named Entity gets a constructor NewEntity in its table, or in "K" when the
        // binding names no table.
        const std::string ctorName = std::string("New") + binding.m_name;
        const gmFunctionEntry entry{ctorName.c_str(), constructor, nullptr};
        machine->AddFunctionTable(&entry, 1, binding.m_tableName ? binding.m_tableName : "K", 0);
    }

    machine->AddTypeFunctions(type, typeFunctions.data(), int(typeFunctions.size()));
    for (size_t i = 0; i < typeFunctions.size(); ++i) {
        const gmFunctionEntry& e = typeFunctions[i];
        // Each type function is read back from the type's variables to reach the function object
        // the machine made for it.
        const gmVariable f = machine->GetTypeVariable(type, gmVariable::String(machine->NewString(e.m_name)));
        if (!f.IsFunction()) continue;
        machine->MakePersistent(f.m_function);
        // The direct entry is taken for receivers of this type while the
        // type keeps this class (the function's user data).
        if (f.m_function->m_native == e.m_function && f.m_function->m_userData == s)
            machine->SetBoundMethod(f.m_function, typeDirect[i]->m_bound, type, typeDirect[i]->m_boundArgc);
    }

    // All four member operators are set only when the class has at least one writable data member;
    // otherwise none of them is set here.
    if (!s->settable.empty()) {
        machine->SetTypeOperator(type, O_GETDOT, nullptr, &StrongWrapperGetDot);
        machine->SetTypeOperator(type, O_GETIND, nullptr, &StrongWrapperGetInd);
        machine->SetTypeOperator(type, O_SETDOT, nullptr, &StrongWrapperSetDot);
        machine->SetTypeOperator(type, O_SETIND, nullptr, &StrongWrapperSetInd);
    }

    s->info.m_typeId = type;
    s->info.m_className = binding.m_name;
    s->info.m_members = &s->settable;
    s->info.m_alternate = &s->methods;
    s->info.m_records = binding.m_records;
    s->info.m_methods = &s->typeMethods;
    // The info's accessors look the record up again through the type id on each call instead of
    // keeping a pointer to it.
    s->info.m_get = &InfoGet;
    s->info.m_set = &InfoSet;
    s->info.m_getAlternate = &InfoGetAlternate;
    s->info.m_setAlternate = &InfoSetAlternate;
    r.boundTypes[type] = &s->info;
    machine->EnableGC(was);
    return type;
}

// ---------------------------------------------------------------------------
// gmBindArgs

int gmBindArgs::Error(const char* format, ...) const
{
    // Formatted whole, once: the log's line, when too long, is shortened in
    // its middle and keeps the message's end.
    std::string line = orm::FormatWhole("*** error %s:%d\n*** error %s: \"", m_site->m_file, m_site->m_line,
                                        m_site->m_signature ? m_site->m_signature : "");
    // The variadic arguments are formatted into one string before being added to the line.
    va_list args;
    va_start(args, format);
    const std::string message = orm::FormatWholeV(format, args);
    va_end(args);
    line.append(message.c_str());  // up to a NUL, where a C string ends
    line += '"';
    m_thread->GetMachine()->GetLog().PrintText(line);
    // Returns GM_EXCEPTION, so a bound function can return this call's result directly.
    return GM_EXCEPTION;
}

void* gmBindArgs::CheckedSelf() const
{
    // Three separate failures are reported, each logged before returning null: a call without a
    // current record, a receiver of another type, and a released receiver.
    ClassState* s = StateOfCall(m_thread);
    const gmVariable self = m_thread->GetThis();
    if (!s) {
        Error("Method called without its class");
        return nullptr;
    }
    if (self.m_type != s->typeId || !self.m_user) {
        Error("Expecting this as %s", s->binding->m_name);
        return nullptr;
    }
    if (!self.m_user->m_user) {
        Error("This %s was released", s->binding->m_name);
        return nullptr;
    }
    return self.m_user->m_user;
}

bool gmBindArgs::FloatOrInt(int i, const char* name, f32& out) const
{
    const gmVariable v = Arg(i);
    // Ints are converted to float; any other type logs a warning through LogFormat instead of
    // Error and returns false.
    if (v.IsFloat()) out = v.m_float;
    else if (v.IsInt()) out = f32(v.m_int);
    else {
        m_thread->LogFormat("expecting param %d (%s) as float or int", i, name);
        return false;
    }
    return true;
}

bool gmBindArgs::IntOrFloat(int i, const char* name, i32& out) const
{
    const gmVariable v = Arg(i);
    if (v.IsInt()) out = v.m_int;
    else if (v.IsFloat()) {
        const f32 f = v.m_float;
        // Out-of-range values saturate: NaN gives 0, 3e9 gives 2147483647, -3e9 gives -2147483648,
        // and values in range truncate toward zero, so 3.9 gives 3 and -3.9 gives -3.
        out = std::isnan(f) ? 0 : f >= 2147483647.0f ? 0x7FFFFFFF : f <= -2147483648.0f ? i32(0x80000000u) : i32(f);
    } else {
        m_thread->LogFormat("expecting param %d (%s) as float or int", i, name);
        return false;
    }
    return true;
}

bool gmBindArgs::Vector(int i, const char* name, f32& x, f32& y, f32& z) const
{
    const gmVariable v = Arg(i);
    if (v.m_type == GM_VEC3) {
        v.GetVector(x, y, z);
        return true;
    }
    f32 c[4];
    // A vector4 is accepted too, and its fourth component is dropped.
    if (gmGetVector4(v, c)) {
        x = c[0];
        y = c[1];
        z = c[2];
        return true;
    }
    m_thread->LogFormat("expecting param %d (%s) as vector3 or vector4", i, name);
    return false;
}

bool gmBindArgs::Int(int i, const char* name, i32& out) const
{
    const gmVariable v = Arg(i);
    // Unlike FloatOrInt, a float is refused here and the failure goes through Error.
    if (!v.IsInt()) {
        Error("Expecting param %d (%s) as int", i, name);
        return false;
    }
    out = v.m_int;
    return true;
}

bool gmBindArgs::String(int i, const char* name, const char*& out) const
{
    const gmVariable v = Arg(i);
    if (!v.IsString()) {
        Error("Expecting param %d (%s) as string", i, name);
        return false;
    }
    out = v.m_string->GetString();
    return true;
}

bool gmBindArgs::ObjectOfType(int i, const char* name, i32 type, void*& out, bool allowNull) const
{
    const gmVariable v = Arg(i);
    if (allowNull && v.IsNull()) {
        out = nullptr;
        return true;
    }
    // A type of 0 never matches, and a released object (null native pointer) fails like a value of
    // the wrong type.
    if (type == 0 || v.m_type != type || !v.m_user || !v.m_user->m_user) {
        Error("Expecting param %d (%s) as %s", i, name, type ? Machine()->TypeNameOf(type) : "a bound object");
        return false;
    }
    out = v.m_user->m_user;
    return true;
}

// ---------------------------------------------------------------------------
// Table fields

namespace {

// The program-wide list of keys, made on first use (keys of other files'
// static objects may be constructed before this file's).
struct ScriptKeyList {
    // Head of an intrusive doubly linked list threaded through every ScriptKey.
    ScriptKey* first = nullptr;
};
ScriptKeyList& KeyList()
{
    // A function-local static is constructed on first call, so a key constructed earlier, in
    // another file's static initialisation, still finds the list.
    static ScriptKeyList list;
    return list;
}

}  // namespace

ScriptKey::ScriptKey(const char* name) : m_name(name)
{
    ScriptKeyList& list = KeyList();
    // Each new key is pushed at the front of the list.
    m_next = list.first;
    if (m_next) m_next->m_prev = this;
    list.first = this;
}

ScriptKey::~ScriptKey()
{
    ScriptKeyList& list = KeyList();
    // The list is unlinked whether the key is first (the head moves on) or in the middle.
    if (m_prev) m_prev->m_next = m_next;
    else list.first = m_next;
    if (m_next) m_next->m_prev = m_prev;
}

gmVariable ScriptKey::GetString(gmMachine* machine)
{
    // The persistent string is remade when the machine or its incarnation differs from the cached
    // one.
    if (!m_string || m_machine != machine || m_incarnation != machine->Incarnation()) {
        m_string = machine->NewPersistentString(m_name);
        m_machine = machine;
        m_incarnation = machine->Incarnation();
    }
    return gmVariable::String(m_string);
}

void ReleaseScriptKeyStrings()
{
    // Every key forgets its cached string without freeing it, so its next GetString makes a new
    // one.
    for (ScriptKey* key = KeyList().first; key; key = key->m_next) {
        key->m_string = nullptr;
        key->m_machine = nullptr;
        key->m_incarnation = 0;
    }
}

bool GetTableStringField(gmThread* thread, gmTableObject* table, gmStaticKey& key, std::string& out)
{
    if (!table) return false;
    const gmVariable v = table->Get(key.Get(thread->GetMachine()));
    if (!v.IsString()) return false;
    // The copy uses the string's stored length, so it takes the whole string even past an embedded
    // NUL.
    out.assign(v.m_string->GetString(), size_t(v.m_string->GetLength()));
    return true;
}

// ---------------------------------------------------------------------------
// Thread and value helpers

const char* gmThread::StringParamOrDefault(i32 i, const char* def) const
{
    // The default is returned when the index is past the last parameter or the parameter is not a
    // string.
    return i < m_numParameters && Param(i)->IsString() ? Param(i)->m_string->GetString() : def;
}

gmUserObject* gmThread::UserParam(i32 i) const
{
    if (i >= m_numParameters) return nullptr;
    const gmVariable* v = Param(i);
    // Only types above GM_FUNCTION are user objects; other parameters give null.
    return v->m_type > GM_FUNCTION ? v->m_user : nullptr;
}

gmUserObject* gmThread::StackPushNewUserObject(void* native, i32 type)
{
    gmUserObject* u = GetMachine()->NewUserObject(native, type);
    // The new object is pushed under the given type, and the pointer is also returned so the
    // caller can adjust it further.
    Push(gmVariable::Object(type, reinterpret_cast<gmObject*>(u)));
    return u;
}

void gmVariable::AsVector3(f32& x, f32& y, f32& z) const
{
    // An int or float is copied into all three components; any other type gives zero.
    if (m_type == GM_INT) x = y = z = f32(m_int);
    else if (m_type == GM_FLOAT) x = y = z = m_float;
    else if (m_type == GM_VEC3) GetVector(x, y, z);
    else x = y = z = 0.0f;
}

void gmVariable::SetUserObject(gmUserObject* object)
{
    // A null object makes the value null instead of an object with a null pointer.
    if (object) *this = Object(object->m_userType, reinterpret_cast<gmObject*>(object));
    else Nullify();
}

void gmVariable::SetNewUserObject(gmMachine* machine, void* native, i32 type)
{
    SetUserObject(machine->NewUserObject(native, type));
}

// Null for non-user types, for a missing object and for a released one.
void* gmVariable::UserNative() const { return m_type > GM_FUNCTION && m_user ? m_user->m_user : nullptr; }

// Non-string values give an empty string, so the result is never null.
const char* gmVariable::StringTextOrEmpty() const { return m_type == GM_STRING ? m_string->GetString() : ""; }
