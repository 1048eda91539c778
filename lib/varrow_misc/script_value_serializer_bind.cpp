// The script type "ScriptValueSerializer": K.NewScriptValueSerializer(
// [wide ids] ), Serialize( streamer ) to read one value, Serialize( streamer,
// value ) to write one, Map, Clear and SetAllowReadVersion.
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "script/gmBind.h"
#include "script/gmGarbageCollector.h"
#include "script/gmThread.h"

namespace varrow_misc {

namespace {

int gmNewScriptValueSerializer(gmThread* thread)
{
    // The wide-id flag is set only when exactly one argument is given and it is true; no argument,
    // or two, makes a serializer with 16-bit ids.
    const bool wide = thread->GetNumParams() == 1 && thread->Param(0)->IsTrue();
    // The new serializer is held by a strong handle while the wrapper pushes it as the call's
    // result.
    common::StrongHandle<ScriptValueSerializer> serializer(new ScriptValueSerializer(wide));
    StrongWrapper<ScriptValueSerializer>::Push(thread, serializer.Get());
    return GM_OK;
}

// Declares args and self in the calling function and returns GM_EXCEPTION from it when the
// receiver is not a serializer; the use site supplies the closing semicolon.
#define SERIALIZER_CALL(signature)                     \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    auto* self = args.Self<ScriptValueSerializer>();   \
    if (!self) return GM_EXCEPTION

int gmSerialize(gmThread* thread)
{
    SERIALIZER_CALL("Serialize( streamer, value )");
    BinaryStreamer* streamer = nullptr;
    if (!args.Object(0, "streamer", streamer)) return GM_EXCEPTION;
    // One argument reads: the value read, or null for a short, damaged or unaccepted stream, is
    // pushed, and no reason is asked for, so a failed read raises no script error.
    if (args.Count() == 1) {
        thread->Push(self->Deserialize(args.Machine(), *streamer));
        return GM_OK;
    }
    std::string error;
    // Two arguments write; a refusal by the streamer and a value that has no writer both fail the
    // call, each with its own message.
    if (!self->Serialize(args.Machine(), args.Arg(1), *streamer, &error))
        return args.Error("%s", "the streamer refused the bytes");
    // The stream is whole, with null in place of what could not be written.
    if (!error.empty()) return args.Error("%s; written as null", error.c_str());
    return GM_OK;
}

int gmMap(gmThread* thread)
{
    SERIALIZER_CALL("Map( value )");
    // Pushes the id Map gave, or 0 when the value is a value type and nothing was entered.
    thread->PushInt(self->Map(args.Machine(), args.Arg(0)));
    return GM_OK;
}

int gmClear(gmThread* thread)
{
    SERIALIZER_CALL("Clear()");
    self->Clear();
    return GM_OK;
}

int gmSetAllowReadVersion(gmThread* thread)
{
    SERIALIZER_CALL("SetAllowReadVersion( version )");
    i32 version;
    if (!args.Int(0, "version", version)) return GM_EXCEPTION;
    self->SetAllowReadVersion(version);
    return GM_OK;
}

#undef SERIALIZER_CALL

// The objects that reads created and Map entered stay alive with the serializer.
bool TraceSerializer(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone)
{
    // A user object without a serializer attached has nothing to trace.
    const auto* self = static_cast<const ScriptValueSerializer*>(object->m_user);
    if (!self) return true;
    // Only reference values are greyed, but every kept value counts one unit of work.
    for (const gmVariable& v : self->KeptObjects()) {
        if (v.IsReference()) gc->GreyObject(v.m_ref);
        ++workDone;
    }
    return true;
}

const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("Serialize", gmSerialize),
    GM_BIND_METHOD_RECORD("Map", gmMap),
    GM_BIND_METHOD_RECORD("Clear", gmClear),
    GM_BIND_METHOD_RECORD("SetAllowReadVersion", gmSetAllowReadVersion),
};
// The record count is taken from the array, so adding a record needs no other change.
const gmBindingClass kClass = {"ScriptValueSerializer", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterScriptValueSerializerLib(gmMachine* machine)
{
    // The tag registry is filled before the type is registered, so no serializer made by script
    // reads while every tag would still read as null.
    FillSerializerTypeRegistry(machine);
    StrongWrapper<ScriptValueSerializer>::Register(machine, kClass, &gmNewScriptValueSerializer, &TraceSerializer);
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("ScriptValueSerializer", "saves",
                 "Writes one script value, with every table, string and array it reaches, to a BinaryStreamer and "
                 "reads it back; shared objects and cycles survive. Objects are numbered across calls, so a reader "
                 "rebuilds a stream only when it makes the same calls (and `Map`s) as the writer did.",
                 "Made by `K.NewScriptValueSerializer( [wide] )`; it goes (with the objects it keeps alive) when the "
                 "last value holding it is collected.",
                 "saves-and-packs.md");
// Each row gives a method's name, its parameters, its result and its description.
const gmDocRow kSerializerDocs[] = {
    {"Serialize",
     "streamer: BinaryStreamer -- read or written at its position; value: any = (absent) -- the value to write",
     "any -- with one argument the value read (null when the stream is short or of a version not allowed); "
     "with two, nothing",
     "With one argument reads one value from the streamer; with two writes the value. A value that cannot be "
     "stored (a function, an unknown bound type) is written as null and the call then fails with an error naming "
     "it; a streamer of another kind is an error and the call fails."},
    {"Map", "value: any -- a table, string, array or bound object", "int -- the id given, 0 when nothing was entered",
     "Enters an object without writing it, so that later writes refer to it and later reads resolve to it (both "
     "sides must map the same objects in the same order). Ints, floats, vectors and null enter nothing."},
    {"Clear", "", "nothing",
     "Forgets every numbered object and allowed read version, as a new serializer without wide ids."},
    {"SetAllowReadVersion", "version: int -- the oldest stream version to accept (the current one is 20)",
     "nothing",
     "Lets reads accept streams of that version up to the current one. A version that is no int is an error and "
     "the call fails."},
};
GM_DOC_TYPE("ScriptValueSerializer", kSerializerDocs);

// The constructor's row, added to the K table's documentation below.
const gmDocRow kSerializerConstructorDocs[] = {
    {"NewScriptValueSerializer", "wide: any = 0 -- non-zero writes object ids as 32 bits from the start",
     "ScriptValueSerializer",
     "A new serializer. Ids are 16 bits unless wide is set, and become 32 bits for good past 65535 objects."},
};
GM_DOC_TABLE("K", kSerializerConstructorDocs);
