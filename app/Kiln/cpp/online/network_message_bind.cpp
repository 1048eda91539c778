/*
 * Exposes the four connection message types and a packet reader to the script machine as classes
 * in the K table, and adds K.NetworkMessageTypeToString. Each script method unwraps its receiver
 * with gmBindArgs, checks its arguments in order and returns GM_EXCEPTION at the first failure;
 * otherwise it calls the C++ object and pushes at most one result. Recv gets back a
 * NetworkMessageHeader, and PushMessage wraps it as a script value of its concrete type so scripts
 * can call that type's accessors. Reference rows for the generated documentation follow the
 * registration code.
 */
#include "app/Kiln/cpp/online/network_message_bind.h"

#include "app/Kiln/cpp/online/network_message.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_steam/networking/gm_Networking.h"
#include "lib/varrow_steam/script_args.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"

namespace kiln {
namespace {

// T is the class the receiver is unwrapped as, one instantiation per message class; a null
// receiver ends the call with GM_EXCEPTION before anything is pushed.
template <class T>
int GetType(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetType()"));
    T* self = args.Self<T>();
    if (!self) return GM_EXCEPTION;
    thread->PushInt(self->GetType());
    return GM_OK;
}

template <class T>
int Send(gmThread* thread) {
    // The arguments are checked left to right and the || chain stops at the first one that fails,
    // so no later argument is read and nothing is pushed; Send's result is turned into the script
    // int 1 or 0.
    gmBindArgs args(thread, GM_BIND_SITE("Send( networking, id, sendType )"));
    T* self = args.Self<T>();
    varrow_steam::Networking* networking = nullptr;
    u64 id = 0;
    i32 sendType = 0;
    if (!self || !args.Object(0, "networking", networking) || !varrow_steam::ArgUserId(args, 1, "id", id) ||
        !args.Int(2, "sendType", sendType))
        return GM_EXCEPTION;
    thread->PushInt(self->Send(*networking, id, sendType) ? 1 : 0);
    return GM_OK;
}

// Constructor handed to StrongWrapper<T>::Register for each class; it reads no arguments. The
// object is made under a StrongHandle and pushed while that handle still holds it, and the handle
// is released on return, leaving the script value as its holder.
template <class T>
int New(gmThread* thread) {
    common::StrongHandle<T> message(new T());
    StrongWrapper<T>::Push(thread, message.Get());
    return GM_OK;
}

// Opens a binding whose receiver must be a T: it declares args and self and returns GM_EXCEPTION
// from the enclosing function when self is null, so it must come first in a function whose
// parameter is named thread.
#define MESSAGE_SELF(T, signature)                     \
    gmBindArgs args(thread, GM_BIND_SITE(signature));  \
    T* self = args.Self<T>();                          \
    if (!self) return GM_EXCEPTION

int SetToken(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageClientBeginAuthentication, "SetToken( buffer )");
    varrow_misc::RawBuffer* buffer = nullptr;
    if (!args.Object(0, "buffer", buffer)) return GM_EXCEPTION;
    // The length comes from the buffer's byte vector, so the whole RawBuffer contents are offered
    // to the message and any limit is left to SetToken.
    self->SetToken(buffer->Data(), buffer->Bytes().size());
    return GM_OK;
}

int GetToken(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageClientBeginAuthentication, "GetToken()");
    // Each call makes a new RawBuffer from GetToken's result and hands it to the script with the
    // same StrongHandle-then-push pattern as New.
    common::StrongHandle<varrow_misc::RawBuffer> buffer(new varrow_misc::RawBuffer(self->GetToken()));
    StrongWrapper<varrow_misc::RawBuffer>::Push(thread, buffer.Get());
    return GM_OK;
}

int SetSecure(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageServerConnectionResponse, "SetSecure( value )");
    i32 value = 0;
    if (!args.Int(0, "value", value)) return GM_EXCEPTION;
    // Any non-zero int counts as true, so SetSecure(2) and SetSecure(-1) both mark the server
    // secure, and GetSecure then reports 1, not the number given.
    self->SetSecure(value != 0);
    return GM_OK;
}

int GetSecure(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageServerConnectionResponse, "GetSecure()");
    thread->PushInt(self->GetSecure() ? 1 : 0);
    return GM_OK;
}

int SetServerName(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageServerConnectionResponse, "SetServerName( name )");
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    // The length is taken from the script string object at argument 0, which args.String has just
    // accepted, rather than by measuring the C string.
    self->SetServerName(name, static_cast<size_t>(args.Arg(0).m_string->GetLength()));
    return GM_OK;
}

int GetServerName(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageServerConnectionResponse, "GetServerName()");
    // The name is held in a local string so its buffer stays valid while PushNewString reads
    // name.size() bytes from it.
    const std::string name = self->GetServerName();
    thread->PushNewString(name.c_str(), static_cast<i32>(name.size()));
    return GM_OK;
}

int SetResult(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageServerAuthenticationResult, "SetResult( value )");
    i32 value = 0;
    if (!args.Int(0, "value", value)) return GM_EXCEPTION;
    // Same non-zero-is-true rule as SetSecure: 3 means accepted, 0 refused.
    self->SetResult(value != 0);
    return GM_OK;
}

int GetResult(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageServerAuthenticationResult, "GetResult()");
    thread->PushInt(self->GetResult() ? 1 : 0);
    return GM_OK;
}

// Pushes a received message as a script object of its own type.
void PushMessage(gmThread* thread, NetworkMessageHeader* message) {
    // Each static_cast relies on GetType naming the object's real class, and each case pushes the
    // wrapper of that same class; a type outside the four cases pushes null, just as when nothing
    // was read.
    switch (message->GetType()) {
        case kClientInitiateConnection:
            StrongWrapper<NetworkMessageClientInitiateConnection>::Push(
                thread, static_cast<NetworkMessageClientInitiateConnection*>(message));
            break;
        case kClientBeginAuthentication:
            StrongWrapper<NetworkMessageClientBeginAuthentication>::Push(
                thread, static_cast<NetworkMessageClientBeginAuthentication*>(message));
            break;
        case kServerConnectionResponse:
            StrongWrapper<NetworkMessageServerConnectionResponse>::Push(
                thread, static_cast<NetworkMessageServerConnectionResponse*>(message));
            break;
        case kServerAuthenticationResult:
            StrongWrapper<NetworkMessageServerAuthenticationResult>::Push(
                thread, static_cast<NetworkMessageServerAuthenticationResult*>(message));
            break;
        default: thread->PushNull();
    }
}

int Recv(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageReciever, "Recv( networking )");
    varrow_steam::Networking* networking = nullptr;
    if (!args.Object(0, "networking", networking)) return GM_EXCEPTION;
    // An empty handle means nothing was read; both branches push exactly one value, so the script
    // always gets a result. The handle holds the message until PushMessage has wrapped it.
    common::StrongHandle<NetworkMessageHeader> message = self->Recv(*networking);
    if (message)
        PushMessage(thread, message.Get());
    else
        thread->PushNull();
    return GM_OK;
}

int GetLastRecvSize(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageReciever, "GetLastRecvSize()");
    thread->PushInt(self->GetLastRecvSize());
    return GM_OK;
}

int GetLastRecvSteamID(gmThread* thread) {
    MESSAGE_SELF(NetworkMessageReciever, "GetLastRecvSteamID()");
    varrow_steam::PushUserId(thread, self->GetLastRecvSteamID());
    return GM_OK;
}

#undef MESSAGE_SELF

int TypeToString(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NetworkMessageTypeToString( type )"));
    i32 type = 0;
    if (!args.Int(0, "type", type)) return GM_EXCEPTION;
    // Any int that passes the check is handed on; what an out-of-range type gives is left to
    // NetworkMessageTypeToString.
    thread->PushNewString(NetworkMessageTypeToString(type));
    return GM_OK;
}

// Registers one message class with New<T> as its constructor. binding is a function-local static,
// one per instantiated T, so it outlives this call; each call reassigns it with the class name,
// the K table, the records and N, the array length deduced from its type (for example 4 for
// kBeginAuthRecords).
template <class T, size_t N>
void RegisterMessage(gmMachine* machine, const char* name, const gmBindingRecord (&records)[N]) {
    static gmBindingClass binding;
    binding = {name, "K", records, int(N)};
    StrongWrapper<T>::Register(machine, binding, &New<T>);
}

// Binds GetType and Send for the given class, so each message class's record array starts with
// these two entries.
#define COMMON_RECORDS(T) GM_BIND_METHOD_RECORD("GetType", GetType<T>), GM_BIND_METHOD_RECORD("Send", Send<T>)

// The initiate message has no fields of its own, so its array holds only the two common records.
const gmBindingRecord kInitiateRecords[] = {COMMON_RECORDS(NetworkMessageClientInitiateConnection)};
const gmBindingRecord kBeginAuthRecords[] = {
    COMMON_RECORDS(NetworkMessageClientBeginAuthentication),
    GM_BIND_METHOD_RECORD("SetToken", SetToken),
    GM_BIND_METHOD_RECORD("GetToken", GetToken),
};
const gmBindingRecord kResponseRecords[] = {
    COMMON_RECORDS(NetworkMessageServerConnectionResponse),
    GM_BIND_METHOD_RECORD("SetSecure", SetSecure),
    GM_BIND_METHOD_RECORD("GetSecure", GetSecure),
    GM_BIND_METHOD_RECORD("SetServerName", SetServerName),
    GM_BIND_METHOD_RECORD("GetServerName", GetServerName),
};
const gmBindingRecord kResultRecords[] = {
    COMMON_RECORDS(NetworkMessageServerAuthenticationResult),
    GM_BIND_METHOD_RECORD("SetResult", SetResult),
    GM_BIND_METHOD_RECORD("GetResult", GetResult),
};
// The reader is not a message, so it has no GetType or Send.
const gmBindingRecord kRecieverRecords[] = {
    GM_BIND_METHOD_RECORD("Recv", Recv),
    GM_BIND_METHOD_RECORD("GetLastRecvSize", GetLastRecvSize),
    GM_BIND_METHOD_RECORD("GetLastRecvSteamID", GetLastRecvSteamID),
};
#undef COMMON_RECORDS

}  // namespace

// The docs below list the constructors as K.New followed by each class name, one for each of the
// five classes registered here.
void RegisterNetworkMessageLibrary(gmMachine* machine) {
    RegisterMessage<NetworkMessageClientInitiateConnection>(machine, "NetworkMessageClientInitiateConnection",
                                                            kInitiateRecords);
    RegisterMessage<NetworkMessageClientBeginAuthentication>(machine, "NetworkMessageClientBeginAuthentication",
                                                             kBeginAuthRecords);
    RegisterMessage<NetworkMessageServerConnectionResponse>(machine, "NetworkMessageServerConnectionResponse",
                                                            kResponseRecords);
    RegisterMessage<NetworkMessageServerAuthenticationResult>(machine, "NetworkMessageServerAuthenticationResult",
                                                              kResultRecords);
    RegisterMessage<NetworkMessageReciever>(machine, "NetworkMessageReciever", kRecieverRecords);
    // Static so the table outlives this call; the count 1 given to AddFunctionTable must match its
    // single entry.
    static const gmFunctionEntry kFunctions[] = {{"NetworkMessageTypeToString", &TypeToString, nullptr}};
    machine->AddFunctionTable(kFunctions, 1, "K");
}

}  // namespace kiln

#include "script/gmDoc.h"

namespace kiln {
namespace {

// Builds the lifetime sentence by pasting T between two literals, so T must be a string literal;
// "NetworkMessageClientBeginAuthentication" gives "Made by
// `K.NewNetworkMessageClientBeginAuthentication()` ...".
#define MESSAGE_LIFETIME(T) \
    "Made by `K.New" T "()` or received through `NetworkMessageReciever.Recv`; it goes when the last value " \
    "holding it is collected."
GM_DOC_TYPE_PAGE("NetworkMessageClientInitiateConnection", "online",
                 "The first message a client sends a game server to ask for a connection (type 0, 4 bytes).",
                 MESSAGE_LIFETIME("NetworkMessageClientInitiateConnection"), "online.md");
GM_DOC_TYPE_PAGE("NetworkMessageClientBeginAuthentication", "online",
                 "The client's authentication message carrying its store ticket (type 1, 1032 bytes).",
                 MESSAGE_LIFETIME("NetworkMessageClientBeginAuthentication"), "online.md");
GM_DOC_TYPE_PAGE("NetworkMessageServerConnectionResponse", "online",
                 "The game server's answer to a connection request: its name and whether it is secure (type 2, 72 "
                 "bytes).",
                 MESSAGE_LIFETIME("NetworkMessageServerConnectionResponse"), "online.md");
GM_DOC_TYPE_PAGE("NetworkMessageServerAuthenticationResult", "online",
                 "The game server's verdict on a client's ticket (type 3, 8 bytes).",
                 MESSAGE_LIFETIME("NetworkMessageServerAuthenticationResult"), "online.md");
GM_DOC_TYPE_PAGE("NetworkMessageReciever", "online",
                 "Reads waiting peer-to-peer packets as connection messages of their own types.",
                 "Made by `K.NewNetworkMessageReciever()`; it goes when the last value holding it is collected.",
                 "online.md");
#undef MESSAGE_LIFETIME

// Rows for the methods that all four message classes share through COMMON_RECORDS.
const gmDocRow kMessageCommonDocs[] = {
    {"GetType", "", "int -- 0 initiate connection, 1 begin authentication, 2 connection response, 3 "
                    "authentication result",
     "The message's type."},
    {"Send",
     "networking: Networking -- the sender's networking; id: int64 or int -- the receiver's store id; sendType: "
     "int -- g_STEAM_P2P_SEND_*",
     "int -- 1 sent, else 0",
     "Sends the message as one peer-to-peer packet. Arguments of other kinds are an error and the call fails."},
};
const gmDocRow kBeginAuthDocs[] = {
    {"SetToken", "buffer: RawBuffer -- the ticket bytes from GameClient.GetAuthSessionTicket", "nothing",
     "Puts the ticket into the message; bytes past 1024 are dropped. A buffer of another kind is an error and the "
     "call fails."},
    {"GetToken", "", "RawBuffer -- a new buffer", "The ticket bytes the message carries (at most 1024)."},
};
const gmDocRow kResponseDocs[] = {
    {"SetSecure", "value: int -- non-zero secure", "nothing",
     "Marks the server secure or not. A value of another kind is an error and the call fails."},
    {"GetSecure", "", "int -- 1 or 0", "1 when the message marks the server secure."},
    {"SetServerName", "name: string -- at most 64 bytes kept", "nothing",
     "Puts the server's name into the message, cut to 64 bytes. A name of another kind is an error and the call "
     "fails."},
    {"GetServerName", "", "string", "The server name the message carries."},
};
const gmDocRow kResultDocs[] = {
    {"SetResult", "value: int -- non-zero accepted", "nothing",
     "Sets whether the client's ticket was accepted. A value of another kind is an error and the call fails."},
    {"GetResult", "", "int -- 1 accepted, 0 refused", "The verdict the message carries."},
};
const gmDocRow kRecieverDocs[] = {
    {"Recv", "networking: Networking -- reads its next waiting packet",
     "NetworkMessageClientInitiateConnection or NetworkMessageClientBeginAuthentication or "
     "NetworkMessageServerConnectionResponse or NetworkMessageServerAuthenticationResult or null",
     "Reads the next packet as a message of its type; null when none waits or the packet is no message (too "
     "short, a wrong length or an unknown type), which is consumed all the same. A networking of another kind is "
     "an error and the call fails."},
    {"GetLastRecvSize", "", "int -- bytes", "The size of the last message Recv read."},
    {"GetLastRecvSteamID", "", "int64", "The store id of the last message's sender."},
};
const gmDocRow kKMessageDocs[] = {
    {"NetworkMessageTypeToString", "type: int -- a message type, 0 to 3", "string -- empty for another type",
     "The type's name: \"ClientInitiateConnection\", \"ClientBeginAuthentication\", "
     "\"ServerConnectionResponse\" or \"ServerAuthenticationResult\". A type of another kind is an error and the "
     "call fails."},
    {"NewNetworkMessageClientInitiateConnection", "", "NetworkMessageClientInitiateConnection",
     "Makes a connection request message."},
    {"NewNetworkMessageClientBeginAuthentication", "", "NetworkMessageClientBeginAuthentication",
     "Makes an authentication message with no ticket."},
    {"NewNetworkMessageServerConnectionResponse", "", "NetworkMessageServerConnectionResponse",
     "Makes a connection response: no name, not secure."},
    {"NewNetworkMessageServerAuthenticationResult", "", "NetworkMessageServerAuthenticationResult",
     "Makes an authentication result: refused."},
    {"NewNetworkMessageReciever", "", "NetworkMessageReciever", "Makes a message reader."},
};
// The space-separated list of four names attaches kMessageCommonDocs to each message type; the
// per-type calls after it add each one's own rows, and the reader gets only its own.
GM_DOC_TYPE("NetworkMessageClientInitiateConnection NetworkMessageClientBeginAuthentication "
            "NetworkMessageServerConnectionResponse NetworkMessageServerAuthenticationResult",
            kMessageCommonDocs);
GM_DOC_TYPE("NetworkMessageClientBeginAuthentication", kBeginAuthDocs);
GM_DOC_TYPE("NetworkMessageServerConnectionResponse", kResponseDocs);
GM_DOC_TYPE("NetworkMessageServerAuthenticationResult", kResultDocs);
GM_DOC_TYPE("NetworkMessageReciever", kRecieverDocs);
GM_DOC_TABLE("K", kKMessageDocs);

}  // namespace
}  // namespace kiln
