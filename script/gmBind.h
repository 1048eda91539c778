// The binding framework: native classes bound to script as user types.
//
// A bound class T derives from common::StrongHandledObject<T> and describes
// itself with a table of binding records (methods and data members) and a
// gmBindingClass. StrongWrapper<T>::Register makes the script type: methods,
// data members readable and writable by name ("m_" or "_" stripped from the
// record name), the collector callbacks that tie the wrapper to one strong
// reference of the object, the constructor "New<Name>" in the table K, the
// shared methods SW_Zero, SW_GetRefCount, SW_IsStrongWrapper,
// SW_CmpCPPObject and SW_GetTypeVariables, and an entry in the bound-type
// registry.
//
// Methods read their arguments through gmBindArgs, which checks the receiver
// (a live wrapper of the method's own class) before anything else and logs
// argument errors in the system's texts:
//
//   int GM_CDECL Thing_SetSpeed(gmThread* thread)
//   {
//       gmBindArgs args(thread, GM_BIND_SITE("SetSpeed( speed )"));
//       Thing* self = args.Self<Thing>();
//       f32 speed;
//       if (!self || !args.FloatOrInt(0, "speed", speed)) return GM_EXCEPTION;
//       self->SetSpeed(speed);
//       return GM_OK;
//   }
#pragma once
#include "engine/common/handle.h"
#include "script/gmMachine.h"

#include <string>
#include <unordered_map>
#include <vector>

enum gmBindFlags : u32 {
    GM_BIND_READONLY = 2,  // a data member script cannot write
    GM_BIND_METHOD = 4,    // a method registered as a function of the type
};

enum gmBindKind : u32 {
    GM_BIND_INT = 1,
    GM_BIND_FLOAT = 2,
    GM_BIND_VECTOR3 = 3,  // three floats
    GM_BIND_VECTOR2 = 4,  // two floats (read with z 0)
    GM_BIND_BOOL = 5,     // one byte
    GM_BIND_VARIABLE = 6, // a gmVariable the collector traces
    GM_BIND_FUNCTION = 7, // a method
};

struct gmBindingRecord {
    gmNativeFunction m_function;
    u32 m_flags;
    const char* m_scriptName;
    u32 m_offset;
    u32 m_kind;
    const char* m_nativeName;
    const char* m_sourcePath;
    i32 m_sourceLine;
    // The arguments the method reads, as a text for people ("int, string"),
    // when the table that made the record knows them; else null.
    const char* m_arguments = nullptr;
    // The method's direct entry, when its maker has one (the table binder's
    // rows do): the interpreter calls it once it has checked the receiver,
    // for calls with at least m_boundArgc arguments.
    gmBoundNative m_bound = nullptr;
    i32 m_boundArgc = 0;
};

// A method record; the five shared methods are appended by the framework.
#define GM_BIND_METHOD_RECORD(scriptName, function) \
    gmBindingRecord { &function, GM_BIND_METHOD, scriptName, 0, GM_BIND_FUNCTION, #function, __FILE__, __LINE__ }
// Byte offset of a data member inside its class (classes with a virtual
// table are not standard-layout, so offsetof does not apply).
template <class C, class M>
u32 gmBindOffset(M C::*member)
{
    constexpr uintptr_t kBase = 0x1000;
    return u32(reinterpret_cast<uintptr_t>(&(reinterpret_cast<C*>(kBase)->*member)) - kBase);
}
// A data member record of class C.
#define GM_BIND_MEMBER_RECORD(C, member, kind, flags) \
    gmBindingRecord { nullptr, flags, #member, gmBindOffset(&C::member), kind, #member, __FILE__, __LINE__ }

struct gmBindingClass {
    const char* m_name;        // the script type name; the constructor is "New" + name
    const char* m_tableName;   // the table the constructor goes into ("K")
    const gmBindingRecord* m_records;
    int m_recordCount;
};

// Member maps: member name -> descriptor (offset << 16 | kind, or for
// methods index << 16 | 7).
using gmBindMemberMap = std::unordered_map<std::string, u32>;

struct BoundTypeInfo;
using gmBindMemberGet = gmVariable (*)(gmThread* thread, const BoundTypeInfo* info, void* object, const char* name);
using gmBindMemberSet = bool (*)(gmThread* thread, const BoundTypeInfo* info, void* object, const char* name,
                                 const gmVariable& value);

struct BoundTypeInfo {
    i32 m_typeId = 0;
    const char* m_className = nullptr;
    const gmBindMemberMap* m_members = nullptr;    // settable members
    const gmBindMemberMap* m_alternate = nullptr;  // every member and method by name
    const gmBindingRecord* m_records = nullptr;
    const gmBindMemberMap* m_methods = nullptr;
    gmBindMemberGet m_get = nullptr;
    gmBindMemberGet m_getAlternate = nullptr;
    gmBindMemberSet m_set = nullptr;
    gmBindMemberSet m_setAlternate = nullptr;
};

// The registered class of a type id, or null.
const BoundTypeInfo* FindBoundTypeInfo(i32 typeId);

// Source position of a bound native function (from its binding record).
struct NativeFunctionInfo {
    const char* m_nativeName;
    const char* m_sourcePath;
    i32 m_sourceLine;
    const char* m_arguments = nullptr;  // see gmBindingRecord
};
const NativeFunctionInfo* FindNativeFunctionInfo(gmNativeFunction function);

// --- argument reading ----------------------------------------------------------

struct gmBindSite {
    const char* m_file;
    int m_line;
    const char* m_signature;
};
#define GM_BIND_SITE(signature) \
    gmBindSite { __FILE__, __LINE__, signature }

// The one argument reader of bound functions. Every failed check logs and
// the function returns GM_EXCEPTION.
class gmBindArgs {
public:
    gmBindArgs(gmThread* thread, const gmBindSite& site)
        : m_thread(thread), m_site(&m_ownSite), m_argBase(i32(thread->Param(0) - thread->GetBottom())),
          m_count(thread->GetNumParams()), m_ownSite(site)
    {
    }
    // The arguments of a direct entry (gmBoundNative): count of them at
    // args; the site is a static object.
    gmBindArgs(gmThread* thread, const gmBindSite* site, const gmVariable* args, int count)
        : m_thread(thread), m_site(site), m_argBase(i32(args - thread->GetBottom())), m_count(count)
    {
    }
    gmBindArgs(const gmBindArgs& o)
        : m_thread(o.m_thread), m_site(o.m_site == &o.m_ownSite ? &m_ownSite : o.m_site), m_argBase(o.m_argBase),
          m_count(o.m_count), m_ownSite(o.m_ownSite)
    {
    }
    gmBindArgs& operator=(const gmBindArgs&) = delete;

    gmThread* Thread() const { return m_thread; }
    gmMachine* Machine() const { return m_thread->GetMachine(); }
    int Count() const { return m_count; }
    bool Has(int i) const { return i >= 0 && i < Count(); }
    // Argument i, or null when absent. Read through the thread's stack,
    // which a call back into script may have moved.
    gmVariable Arg(int i) const { return Has(i) ? m_thread->GetBottom()[m_argBase + i] : gmVariable(); }
    // Where the arguments start on the thread's stack.
    i32 ArgBase() const { return m_argBase; }
    // The call text the messages name ("SetSpeed( speed )").
    const char* Signature() const { return m_site->m_signature; }

    // The receiver: a live wrapper of the class the method was registered
    // for. Null (after logging) for anything else, including a wrapper whose
    // object SW_Zero released.
    template <class T>
    GM_FORCEINLINE T* Self() const
    {
        return static_cast<T*>(SelfNative());
    }
    GM_FORCEINLINE void* SelfNative() const
    {
        // The type of this names the class the called function was
        // registered for, and the wrapper holds its object: no lookup.
        const gmVariable* self = m_thread->GetThisPtr();
        const gmVariable& function = self[1];
        if (GM_LIKELY(function.m_type == GM_FUNCTION)) {
            const void* boundClass = m_thread->GetMachine()->TypeBoundClass(self->m_type);
            if (GM_LIKELY(boundClass && boundClass == function.m_function->m_userData && self->m_user &&
                          self->m_user->m_user))
                return self->m_user->m_user;
        }
        return CheckedSelf();
    }

    // "expecting param %d (%s) as float or int"
    bool FloatOrInt(int i, const char* name, f32& out) const;
    // int, or a float truncated (saturating); the same message.
    bool IntOrFloat(int i, const char* name, i32& out) const;
    // "expecting param %d (%s) as vector3 or vector4"
    bool Vector(int i, const char* name, f32& x, f32& y, f32& z) const;
    // Plain checks with the prefix and "Expecting param %d (%s) as int" /
    // "... as string".
    bool Int(int i, const char* name, i32& out) const;
    bool String(int i, const char* name, const char*& out) const;
    // A wrapper of bound class T (its type id on this machine); null passes
    // when allowNull. "Expecting param %d (%s) as <class name>".
    template <class T>
    bool Object(int i, const char* name, T*& out, bool allowNull = false) const
    {
        void* p = nullptr;
        if (!ObjectOfType(i, name, ClassTypeId<T>(), p, allowNull)) return false;
        out = static_cast<T*>(p);
        return true;
    }

    // Logs "*** error %s:%d\n*** error %s: " and the message; GM_EXCEPTION.
    int Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    template <class T>
    i32 ClassTypeId() const;

private:
    // The full check of the receiver, logging why it fails.
    void* CheckedSelf() const;
    bool ObjectOfType(int i, const char* name, i32 type, void*& out, bool allowNull) const;

    gmThread* m_thread;
    const gmBindSite* m_site;
    i32 m_argBase;
    int m_count;
    gmBindSite m_ownSite;  // the site given by value
};

// --- the per-class registration -----------------------------------------------

namespace gmbind_internal {
// Registers a class on a machine; returns the type id.
i32 RegisterClass(gmMachine* machine, const gmBindingClass& binding, gmNativeFunction constructor,
                  gmTraceCallback trace, gmAsStringCallback toText, void (*release)(void* object),
                  i32 (*refCount)(const void* object), const void* classKey);
// The type id of a class on a machine, 0 when not registered there.
i32 ClassTypeId(const gmMachine* machine, const void* classKey);
}  // namespace gmbind_internal

template <class T>
class StrongWrapper {
public:
    // Defines the script type of T on the machine (see the top of this file)
    // and returns its type id. constructor is T's "New<Name>" function.
    static i32 Register(gmMachine* machine, const gmBindingClass& binding, gmNativeFunction constructor,
                        gmTraceCallback trace = nullptr, gmAsStringCallback toText = nullptr)
    {
        return gmbind_internal::RegisterClass(machine, binding, constructor, trace, toText, &Release, &RefCount,
                                              ClassKey());
    }

    static i32 TypeId(const gmMachine* machine) { return gmbind_internal::ClassTypeId(machine, ClassKey()); }

    // Wraps a native object: the wrapper takes one strong reference. The
    // caller keeps its own reference (a temporary one it then releases).
    // Null when the object is null or T is not registered on the machine.
    static gmUserObject* Wrap(gmMachine* machine, T* object)
    {
        const i32 type = TypeId(machine);
        if (!object || type == 0) return nullptr;
        object->AddRef();
        return machine->NewUserObject(static_cast<void*>(object), type);
    }
    // Wraps and pushes; pushes null for a null object.
    static void Push(gmThread* thread, T* object)
    {
        gmUserObject* u = Wrap(thread->GetMachine(), object);
        if (u) thread->Push(gmVariable::Object(u->m_userType, reinterpret_cast<gmObject*>(u)));
        else thread->PushNull();
    }
    // The native object of a live wrapper of T, else null.
    static T* FromVariable(const gmMachine* machine, const gmVariable& v)
    {
        if (v.m_type != TypeId(machine) || v.m_type == 0 || !v.m_user) return nullptr;
        return static_cast<T*>(v.m_user->m_user);
    }

    static const void* ClassKey()
    {
        static const char key = 0;
        return &key;
    }

private:
    static void Release(void* object) { static_cast<T*>(object)->ReleaseRef(); }
    static i32 RefCount(const void* object) { return static_cast<const T*>(object)->GetRefCount(); }
};

template <class T>
i32 gmBindArgs::ClassTypeId() const
{
    return StrongWrapper<T>::TypeId(Machine());
}

// --- table fields ---------------------------------------------------------------

// A named key with which native code reads and writes script tables. Keys are
// static objects of the program; each links itself into one program-wide list.
// The key's string is made on first use on a machine, persistent (so no
// collection takes it while the key holds it), and cached; a key used on
// another machine, or on one re-initialised since, makes it afresh there.
class ScriptKey {
public:
    explicit ScriptKey(const char* name);
    ~ScriptKey();
    ScriptKey(const ScriptKey&) = delete;
    ScriptKey& operator=(const ScriptKey&) = delete;

    // The key's string on the machine.
    gmVariable GetString(gmMachine* machine);
    gmVariable Get(gmMachine* machine) { return GetString(machine); }
    const char* Name() const { return m_name; }

private:
    friend void ReleaseScriptKeyStrings();
    const char* m_name;
    gmStringObject* m_string = nullptr;
    const gmMachine* m_machine = nullptr;
    u64 m_incarnation = 0;
    ScriptKey* m_prev = nullptr;
    ScriptKey* m_next = nullptr;
};
using gmStaticKey = ScriptKey;

// Drops the cached string of every key (before a machine is destroyed).
void ReleaseScriptKeyStrings();

// The native object of a user object stored in a table under the key: the
// handle takes it (one reference added before the old one is released).
// False when the table is null or the value is no live wrapper of T (another
// class's object is never taken for a T).
template <class T>
bool GetBoundObjectFromTableField(gmMachine* machine, gmTableObject* table, ScriptKey& key,
                                  common::StrongHandle<T>& out)
{
    if (!table || !machine) return false;
    T* object = StrongWrapper<T>::FromVariable(machine, table->Get(key.GetString(machine)));
    if (!object) return false;
    out.Reset(object);
    return true;
}
template <class T>
bool GetTableObjectField(gmThread* thread, gmTableObject* table, gmStaticKey& key, common::StrongHandle<T>& out)
{
    return GetBoundObjectFromTableField(thread->GetMachine(), table, key, out);
}

// The text of a string stored in a table under the key.
bool GetTableStringField(gmThread* thread, gmTableObject* table, gmStaticKey& key, std::string& out);
