// The script type "WString", its + operator and as-string text, and K.swprintf.
// Every index from script is checked: one outside the text is a script error.
#include <cstdio>

#include "lib/varrow_misc/wstring.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace varrow_misc {

// Tries a script string first, widening it byte by byte, then a WString; any other value logs an
// error naming the parameter and fails.
bool WStringTextArg(const gmBindArgs& args, int i, const char* name, std::u16string& out)
{
    const gmVariable v = args.Arg(i);
    if (const gmStringObject* s = v.GetStringObjectSafe()) {
        out = GM_WString::WidenNarrow(s->GetString(), size_t(s->GetLength()));
        return true;
    }
    if (GM_WString* w = GetWString(args.Machine(), v)) {
        out = w->Text();
        return true;
    }
    args.Error("Expecting param %d (%s) as string or WString", i, name);
    return false;
}

namespace {

// Pushes a new object (or the given one) as a WString value.
void PushWString(gmThread* thread, GM_WString* object)
{
    // Whatever MakeWStringVariable returns is pushed, including null when wrapping fails.
    thread->Push(MakeWStringVariable(thread->GetMachine(), object));
}

// An index argument inside [0, limit); the error names the text's length.
bool IndexArg(const gmBindArgs& args, int i, const char* name, size_t limit, size_t length, i32& out)
{
    // limit and length are separate so that RightAt and Mid can accept any non-negative index
    // while the error still reports the text's real length.
    if (!args.Int(i, name, out)) return false;
    if (out < 0 || size_t(out) >= limit) {
        args.Error("%s %d is outside the text of %zu units", name, out, length);
        return false;
    }
    return true;
}

// Whether a text of length units may be made; otherwise an error naming it.
bool LengthFits(const gmBindArgs& args, size_t length)
{
    // Checked before any text is built, so an oversized join or append fails without allocating.
    if (length <= GM_WString::kMaxLength) return true;
    args.Error("%zu units is more than a WString may hold (%zu)", length, GM_WString::kMaxLength);
    return false;
}

// Unlike IndexArg, there is no upper bound; counts past the end are clipped later by NewSubString.
bool CountArg(const gmBindArgs& args, int i, const char* name, i32& out)
{
    if (!args.Int(i, name, out)) return false;
    if (out < 0) {
        args.Error("%s %d is negative", name, out);
        return false;
    }
    return true;
}

// Declares args, self and text in each method; text refers to self's own string, and (void)text
// keeps methods that never read it free of unused-variable warnings.
#define WSTRING_CALL(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    GM_WString* self = args.Self<GM_WString>();       \
    if (!self) return GM_EXCEPTION;                   \
    const std::u16string& text = self->Text();        \
    (void)text

int gmNewWString(gmThread* thread)
{
    // A string argument is used only when it is the sole parameter; any other count or kind of
    // argument gives an empty text.
    const gmVariable v = thread->GetNumParams() == 1 ? *thread->Param(0) : gmVariable();
    const gmStringObject* s = v.GetStringObjectSafe();
    PushWString(thread, s ? new GM_WString(GM_WString::WidenNarrow(s->GetString(), size_t(s->GetLength())))
                          : new GM_WString());
    return GM_OK;
}

int gmSize(gmThread* thread)
{
    WSTRING_CALL("Size()");
    // Cast to i32 for the script; lengths are bounded by kMaxLength through LengthFits.
    thread->PushInt(i32(text.size()));
    return GM_OK;
}

int gmIsEmpty(gmThread* thread)
{
    WSTRING_CALL("IsEmpty()");
    thread->PushInt(text.empty() ? 1 : 0);
    return GM_OK;
}

int gmAdd(gmThread* thread)
{
    WSTRING_CALL("Add( wstring )");
    GM_WString* other = nullptr;
    if (!args.Object(0, "wstring", other)) return GM_EXCEPTION;
    // Checks the summed length before Concat builds the new text; neither operand changes.
    if (!LengthFits(args, text.size() + other->Length())) return GM_EXCEPTION;
    PushWString(thread, GM_WString::Concat(*self, *other));
    return GM_OK;
}

int gmAddChar(gmThread* thread)
{
    WSTRING_CALL("AddChar( unit )");
    i32 unit;
    if (!args.Int(0, "unit", unit) || !LengthFits(args, text.size() + 1)) return GM_EXCEPTION;
    // Only the low 16 bits are kept, so 0x1F600 appends 0xF600; the text grows in place, is
    // charged again through Append, and the call pushes nothing.
    self->Append(char16_t(u16(unit)));
    return GM_OK;
}

int gmEquals(gmThread* thread)
{
    WSTRING_CALL("Equals( wstring )");
    GM_WString* other = nullptr;
    if (!args.Object(0, "wstring", other)) return GM_EXCEPTION;
    thread->PushInt(text == other->Text() ? 1 : 0);
    return GM_OK;
}

int gmFind(gmThread* thread)
{
    WSTRING_CALL("Find( text, start )");
    std::u16string what;
    i32 start = 0;
    if (!WStringTextArg(args, 0, "text", what)) return GM_EXCEPTION;
    if (args.Has(1) && !CountArg(args, 1, "start", start)) return GM_EXCEPTION;
    // A start equal to the length is still searched; "abc" with Find("", 3) answers 3, while
    // Find("", 4) answers -1.
    const size_t at = size_t(start) > text.size() ? std::u16string::npos : text.find(what, size_t(start));
    thread->PushInt(at == std::u16string::npos ? -1 : i32(at));
    return GM_OK;
}

int gmGetIndex(gmThread* thread)
{
    WSTRING_CALL("GetIndex( index )");
    i32 i;
    // limit equals the length, so on an empty text every index is an error.
    if (!IndexArg(args, 0, "index", text.size(), text.size(), i)) return GM_EXCEPTION;
    PushWString(thread, new GM_WString(std::u16string(1, text[size_t(i)])));
    return GM_OK;
}

int gmGetIndexChar(gmThread* thread)
{
    WSTRING_CALL("GetIndexChar( index )");
    i32 i;
    if (!IndexArg(args, 0, "index", text.size(), text.size(), i)) return GM_EXCEPTION;
    // Through u16, the result lies in 0..65535 and never turns negative.
    thread->PushInt(i32(u16(text[size_t(i)])));
    return GM_OK;
}

int gmSubStr(gmThread* thread)
{
    WSTRING_CALL("SubStr( start, count )");
    i32 start, count = -1;
    // start must lie inside the text, but count may be any int; a negative count takes the rest.
    if (!IndexArg(args, 0, "start", text.size(), text.size(), start)) return GM_EXCEPTION;
    if (args.Has(1) && !args.Int(1, "count", count)) return GM_EXCEPTION;
    PushWString(thread, GM_WString::NewSubString(*self, size_t(start), count));
    return GM_OK;
}

int gmLeft(gmThread* thread)
{
    WSTRING_CALL("Left( count )");
    i32 n;
    if (!CountArg(args, 0, "count", n)) return GM_EXCEPTION;
    // A count past the length gives the whole text, because NewSubString clips it.
    PushWString(thread, GM_WString::NewSubString(*self, 0, n));
    return GM_OK;
}

int gmRightAt(gmThread* thread)
{
    WSTRING_CALL("RightAt( index )");
    i32 i;
    // A non-empty text accepts any non-negative index (limit 0x7FFFFFFF), and an empty one accepts
    // none (limit 0).
    if (!IndexArg(args, 0, "index", text.empty() ? 0 : size_t(0x7FFFFFFF), text.size(), i)) return GM_EXCEPTION;
    // The index is clamped to the last unit, so "abc" with RightAt(7) gives "c"; text.size() - 1
    // is safe because the index check ruled out an empty text.
    PushWString(thread, GM_WString::NewSubString(*self, std::min(size_t(i), text.size() - 1), -1));
    return GM_OK;
}

int gmMid(gmThread* thread)
{
    WSTRING_CALL("Mid( start, count )");
    i32 start, count;
    // Same bounds as RightAt for start; count must be non-negative.
    if (!IndexArg(args, 0, "start", text.empty() ? 0 : size_t(0x7FFFFFFF), text.size(), start) ||
        !CountArg(args, 1, "count", count))
        return GM_EXCEPTION;
    // "abcd" with Mid(9, 2) clamps start to 3 and gives "d".
    PushWString(thread, GM_WString::NewSubString(*self, std::min(size_t(start), text.size() - 1), count));
    return GM_OK;
}

int gmTrimRight(gmThread* thread)
{
    WSTRING_CALL("TrimRight( characters )");
    std::u16string set;
    // The set is read before the empty check, so a bad argument fails even on an empty text.
    if (!WStringTextArg(args, 0, "characters", set)) return GM_EXCEPTION;
    if (text.empty()) {
        // Pushes the receiver value itself rather than a copy.
        thread->Push(thread->GetThis());  // the same object
        return GM_OK;
    }
    // Walks back while the last unit is in the set; "ab  " with the set " " ends at 2 and gives
    // "ab".
    size_t end = text.size();
    while (end > 0 && set.find(text[end - 1]) != std::u16string::npos) --end;
    PushWString(thread, new GM_WString(text.substr(0, end)));
    return GM_OK;
}

int gmString(gmThread* thread)
{
    WSTRING_CALL("String()");
    const std::string utf8 = self->ToUtf8();
    // Pushed with an explicit byte count, taken from the UTF-8 text that ToUtf8 has already cut at
    // the first NUL unit.
    thread->PushNewString(utf8.data(), i32(utf8.size()));
    return GM_OK;
}

int gmFromSJIS(gmThread* thread)
{
    // Only the receiver is checked; the argument is not read and the call pushes nothing.
    WSTRING_CALL("FromSJIS( text )");
    return GM_OK;
}

#undef WSTRING_CALL

int gmSwprintf(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("swprintf( format, value )"));
    GM_WString* format = nullptr;
    // The format must be a WString object; the value in argument 1 may be of any kind, and
    // Swprintf checks it.
    if (!args.Object(0, "format", format)) return GM_EXCEPTION;
    std::u16string out;
    std::string error;
    if (!GM_WString::Swprintf(format->Text(), args.Arg(1), args.Machine(), out, error))
        return args.Error("%s", error.c_str());
    PushWString(thread, new GM_WString(std::move(out)));
    return GM_OK;
}

// WString + string or WString: a new WString. Anything else is refused, with
// null as the result.
void OperatorAdd(gmThread* thread, gmVariable* operands)
{
    // operands[0] is both the left input and the place where the result goes.
    gmMachine* machine = thread->GetMachine();
    GM_WString* left = GetWString(machine, operands[0]);
    // The right operand is looked up both as a script string and as a WString; exactly one of the
    // two may be found.
    const gmStringObject* rightText = operands[1].GetStringObjectSafe();
    GM_WString* right = GetWString(machine, operands[1]);
    gmBindArgs args(thread, GM_BIND_SITE("operator +( WString, WString or string )"));
    if (!left || (!rightText && !right)) {
        args.Error("Expecting a WString on the left of + and a WString or string on the right");
        operands[0].Nullify();
        return;
    }
    // A script string counts its bytes, since widening gives one unit per byte.
    if (!LengthFits(args, left->Length() + (right ? right->Length() : size_t(rightText->GetLength())))) {
        operands[0].Nullify();
        return;
    }
    std::u16string joined = left->Text();
    joined += right ? right->Text() : GM_WString::WidenNarrow(rightText->GetString(), size_t(rightText->GetLength()));
    // Overwrites the left operand with the new value; both inputs stay unchanged.
    operands[0] = MakeWStringVariable(machine, new GM_WString(std::move(joined)));
}

void AsString(gmMachine*, gmUserObject* object, char* buffer, int size)
{
    // m_user holds the wrapped GM_WString, which may be null.
    const GM_WString* w = static_cast<const GM_WString*>(object->m_user);
    // The ToUtf8 temporary lives until the end of the full expression, so its c_str stays valid
    // during snprintf, and snprintf cuts the text to the buffer size.
    std::snprintf(buffer, size_t(size), "WString:(%p) %s", static_cast<const void*>(w), w ? w->ToUtf8().c_str() : "");
}

// Pastes "gm" before name, so Size binds gmSize.
#define WSTRING_METHOD(script, name) GM_BIND_METHOD_RECORD(script, gm##name)

// Length shares gmSize, and GetAt shares gmGetIndex.
const gmBindingRecord kRecords[] = {
    WSTRING_METHOD("Size", Size),         WSTRING_METHOD("Length", Size),
    WSTRING_METHOD("IsEmpty", IsEmpty),   WSTRING_METHOD("Add", Add),
    WSTRING_METHOD("AddChar", AddChar),   WSTRING_METHOD("Equals", Equals),
    WSTRING_METHOD("Find", Find),         WSTRING_METHOD("GetIndex", GetIndex),
    WSTRING_METHOD("GetAt", GetIndex),    WSTRING_METHOD("GetIndexChar", GetIndexChar),
    WSTRING_METHOD("SubStr", SubStr),     WSTRING_METHOD("Left", Left),
    WSTRING_METHOD("RightAt", RightAt),   WSTRING_METHOD("Mid", Mid),
    WSTRING_METHOD("TrimRight", TrimRight), WSTRING_METHOD("String", String),
    WSTRING_METHOD("FromSJIS", FromSJIS),
};
// The method count is derived from the array, so editing kRecords keeps it right.
const gmBindingClass kClass = {"WString", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

// Registers swprintf in K, then the type with gmNewWString as constructor and AsString for its
// text form.
void RegisterWStringLib(gmMachine* machine)
{
    static const gmFunctionEntry kFunctions[] = {{"swprintf", &gmSwprintf, nullptr}};
    machine->AddFunctionTable(kFunctions, 1, "K");
    // The type id returned here is what the + operator below is attached to.
    const i32 type = StrongWrapper<GM_WString>::Register(machine, kClass, &gmNewWString, nullptr, &AsString);
    machine->SetTypeOperator(type, O_ADD, nullptr, &OperatorAdd);
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

// Documentation page for the type; the bindings do not read these texts.
GM_DOC_TYPE_PAGE("WString", "language",
                 "A wide text of UTF-16 code units, as localisation tables give and fonts draw. A plain string is "
                 "widened byte by byte (each byte one unit, sign-extended); `String` gives UTF-8 back. Positions "
                 "and counts are in code units.",
                 "Made by `K.NewWString( [text] )`, by `+`, by the methods that answer a new WString and by "
                 "`K.swprintf`; it goes when the last value holding it is collected.",
                 "");
// String-literal concatenation appends this sentence to the index-taking rows below.
#define WSTRING_INDEX_ERROR " An index outside the text, or an argument of another kind, is an error and the call fails."
// One row per method, plus an "add" row for the + operator.
const gmDocRow kWStringDocs[] = {
    {"Size", "", "int -- code units", "The length of the text."},
    {"Length", "", "int -- code units", "The length of the text (as `Size`)."},
    {"IsEmpty", "", "int -- 1 or 0", "Whether the text has no units."},
    {"Add", "wstring: WString -- the text to append", "WString -- a new text",
     "This text followed by the other; both stay unchanged. A value of another kind, or a result longer than "
     "67,108,864 units, is an error and the call fails."},
    {"AddChar", "unit: int -- a UTF-16 code unit (its low 16 bits)", "nothing",
     "Appends one unit to this text in place. A unit that is no int, or a text already 67,108,864 units long, is "
     "an error and the call fails."},
    {"Equals", "wstring: WString -- the text to compare with", "int -- 1 or 0",
     "Whether both texts are equal unit by unit. A value of another kind is an error and the call fails."},
    {"Find", "text: string or WString -- the text to look for; start: int = 0 -- a position in units", "int -- the position, -1 when none",
     "Where the text first occurs at or after start. A negative start, or an argument of another kind, is an error "
     "and the call fails."},
    {"GetIndex", "index: int -- a position in units", "WString -- a new text of one unit",
     "The unit at the position." WSTRING_INDEX_ERROR},
    {"GetAt", "index: int -- a position in units", "WString -- a new text of one unit",
     "The unit at the position (as `GetIndex`)." WSTRING_INDEX_ERROR},
    {"GetIndexChar", "index: int -- a position in units", "int -- the unit, 0-65535",
     "The code unit at the position." WSTRING_INDEX_ERROR},
    {"SubStr", "start: int -- a position in units; count: int = -1 -- units, negative to the end",
     "WString -- a new text", "The units from start on, at most count of them." WSTRING_INDEX_ERROR},
    {"Left", "count: int -- units", "WString -- a new text",
     "The first count units (all when count exceeds the length). A negative count, or one that is no int, is an "
     "error and the call fails."},
    {"RightAt", "index: int -- a position in units", "WString -- a new text",
     "The units from the position (the last unit when it lies past the end) to the end. A negative index, any "
     "index on an empty text, or one that is no int, is an error and the call fails."},
    {"Mid", "start: int -- a position in units; count: int -- units", "WString -- a new text",
     "At most count units from start (the last unit when start lies past the end). A negative start or count, any "
     "start on an empty text, or arguments of other kinds, are an error and the call fails."},
    {"TrimRight", "characters: string or WString -- the set of units to drop", "WString",
     "A new text without the trailing units that are in the set; an empty text answers itself. A set of another "
     "kind is an error and the call fails."},
    {"String", "", "string -- UTF-8", "The text as UTF-8, up to its first NUL unit."},
    {"FromSJIS", "text: any (ignored) -- not read", "nothing", "Does nothing: Shift JIS texts are not converted here."},
    {"add", "", "WString -- a new text",
     "`a + b` with a WString a and a string or WString b: the texts joined (a string is widened); both stay unchanged. Any other operands "
     "are an error, and so is a result longer than 67,108,864 units; the result is null then."},
};
#undef WSTRING_INDEX_ERROR
// Attaches the method rows to the WString type page.
GM_DOC_TYPE("WString", kWStringDocs);

// NewWString is documented here because it is reached through K as the type's constructor.
const gmDocRow kWStringFunctionDocs[] = {
    {"NewWString", "text: string = \"\" -- widened byte by byte", "WString",
     "A new wide text: the string widened when it is the only argument, else empty."},
    {"swprintf",
     "format: WString -- with at most the conversions %%, %d, %f and %s; value: any -- an int for %d, a float for "
     "%f, a WString or null (\"null\") for %s",
     "WString -- a new text of at most 1024 units",
     "Formats one value into the format. A format that is no WString, or a value that does not fit its conversion, "
     "is an error and the call fails."},
};
// Attaches these rows to the K table's documentation.
GM_DOC_TABLE("K", kWStringFunctionDocs);
