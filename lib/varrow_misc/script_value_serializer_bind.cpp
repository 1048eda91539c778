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
    const bool wide = thread->GetNumParams() == 1 && thread->Param(0)->IsTrue();
    common::StrongHandle<ScriptValueSerializer> serializer(new ScriptValueSerializer(wide));
    StrongWrapper<ScriptValueSerializer>::Push(thread, serializer.Get());
    return GM_OK;
}

#define SERIALIZER_CALL(signature)                     \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    auto* self = args.Self<ScriptValueSerializer>();   \
    if (!self) return GM_EXCEPTION

int gmSerialize(gmThread* thread)
{
    SERIALIZER_CALL("Serialize( streamer, value )");
    BinaryStreamer* streamer = nullptr;
    if (!args.Object(0, "streamer", streamer)) return GM_EXCEPTION;
    if (args.Count() == 1) {
        thread->Push(self->Deserialize(args.Machine(), *streamer));
        return GM_OK;
    }
    std::string error;
    if (!self->Serialize(args.Machine(), args.Arg(1), *streamer, &error))
        return args.Error("%s", "the streamer refused the bytes");
    // The stream is whole, with null in place of what could not be written.
    if (!error.empty()) return args.Error("%s; written as null", error.c_str());
    return GM_OK;
}

int gmMap(gmThread* thread)
{
    SERIALIZER_CALL("Map( value )");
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
    const auto* self = static_cast<const ScriptValueSerializer*>(object->m_user);
    if (!self) return true;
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
const gmBindingClass kClass = {"ScriptValueSerializer", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterScriptValueSerializerLib(gmMachine* machine)
{
    FillSerializerTypeRegistry(machine);
    StrongWrapper<ScriptValueSerializer>::Register(machine, kClass, &gmNewScriptValueSerializer, &TraceSerializer);
}

}  // namespace varrow_misc
