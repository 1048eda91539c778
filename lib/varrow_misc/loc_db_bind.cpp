// The script type "LocDB": K.NewLocDB( [file name or RawBuffer [, numbered [, all columns]]] ).
#include "lib/varrow_misc/loc_db.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_misc/wstring.h"
#include "script/gmBind.h"
#include "script/gmPath.h"
#include "script/gmThread.h"

namespace varrow_misc {

namespace {

// An optional int flag: false when absent or not an int.
bool Flag(const gmBindArgs& args, int i) { return args.Arg(i).IsInt() && args.Arg(i).m_int != 0; }

// Makes the table before looking at the arguments and pushes it whether or not a load happened;
// with no arguments it stays empty. A string source goes to LoadFile and a RawBuffer to LoadBytes;
// any other kind returns an error and pushes nothing. Both flags are read by Flag, so a missing or
// non-int flag counts as 0.
int gmNewLocDB(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("NewLocDB( source, numbered, all_columns )"));
    common::StrongHandle<Loc_DB> table(new Loc_DB());
    if (args.Count() > 0) {
        const gmVariable source = args.Arg(0);
        const bool numbered = Flag(args, 1), allColumns = Flag(args, 2);
        if (const gmStringObject* name = source.GetStringObjectSafe()) {
            // A path with a NUL in it leaves the table empty, as a file that does not open.
            if (!gmPathRefused(name, "K.NewLocDB")) table->LoadFile(name->GetString(), numbered, allColumns);
        } else if (RawBuffer* buffer = StrongWrapper<RawBuffer>::FromVariable(args.Machine(), source)) {
            // An empty buffer is not parsed at all, so the table stays empty and no LOCDB line
            // about a missing mark is written.
            if (buffer->Size() > 0)
                table->LoadBytes(buffer->Data(), buffer->Size(), numbered, allColumns, "the RawBuffer given to NewLocDB");
        } else {
            return args.Error("Expecting param 0 (source) as string or RawBuffer");
        }
    }
    StrongWrapper<Loc_DB>::Push(thread, table.Get());
    return GM_OK;
}

// Declares args and self in the calling function's scope. When the call is not made on a LocDB,
// Self gives null and the method returns GM_EXCEPTION. The last statement has no semicolon, so
// each use supplies it.
#define LOCDB_CALL(signature)                         \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Loc_DB* self = args.Self<Loc_DB>();               \
    if (!self) return GM_EXCEPTION

// The language and key arguments.
bool LanguageAndKey(const gmBindArgs& args, i32& language, const char*& key)
{
    // The && reads the key only after the language has proved to be an int. It gives false on the
    // first argument of the wrong kind, and the callers then return GM_EXCEPTION.
    return args.Int(0, "language", language) && args.String(1, "key", key);
}

int gmGet(gmThread* thread)
{
    LOCDB_CALL("Get( language, key )");
    i32 language;
    const char* key;
    if (!LanguageAndKey(args, language, key)) return GM_EXCEPTION;
    // Lookup always gives a text: the stored one, "MISSING:" plus the key, or "LANG OUT OF RANGE".
    // This is why Get never fails for an absent key.
    const std::u16string text = self->Lookup(language, key);
    // Backslash and "n" show as a line break.
    std::u16string shown;
    // Each backslash-n pair shrinks to one unit, so the result is never longer than the text.
    shown.reserve(text.size());
    // The pair is consumed as a whole: a stored a, backslash, n, b (four units) shows as a, line
    // break, b. A backslash as the last unit, or one followed by anything but n, stays as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            shown += u'\n';
            ++i;
        } else {
            shown += text[i];
        }
    }
    thread->Push(MakeWStringVariable(args.Machine(), new GM_WString(std::move(shown))));
    return GM_OK;
}

int gmExists(gmThread* thread)
{
    LOCDB_CALL("Exists( language, key )");
    i32 language;
    const char* key;
    if (!LanguageAndKey(args, language, key)) return GM_EXCEPTION;
    thread->PushInt(self->Exists(language, key) ? 1 : 0);
    return GM_OK;
}

int gmCount(gmThread* thread)
{
    LOCDB_CALL("Count( language )");
    i32 language;
    if (!args.Int(0, "language", language)) return GM_EXCEPTION;
    thread->PushInt(self->Count(language));
    return GM_OK;
}

int gmAdd(gmThread* thread)
{
    LOCDB_CALL("Add( language, key, text )");
    i32 language;
    const char* key;
    GM_WString* text = nullptr;
    // The text must be a GM_WString object. It is stored as it is, so a backslash-n in it becomes
    // a line break only when read through Get.
    if (!LanguageAndKey(args, language, key) || !args.Object(2, "text", text)) return GM_EXCEPTION;
    // Add refuses only a language outside 0 to kMaxLanguages, both ends included, and the message
    // gives those bounds.
    if (!self->Add(language, key, text->Text()))
        return args.Error("language %d outside 0 to %d", language, Loc_DB::kMaxLanguages);
    return GM_OK;
}

int gmLoad(gmThread* thread)
{
    // The refusal check comes before Clear, so a refused name returns 0 and leaves the loaded
    // texts alone. Without keep (argument 3), the table is emptied before LoadFile, so a file that
    // then fails to open leaves it empty rather than as it was.
    LOCDB_CALL("Load( file, numbered, all_columns, keep )");
    const char* name;
    if (!args.String(0, "file", name)) return GM_EXCEPTION;
    // String has already succeeded, so Arg(0) is a string and m_string can be read directly.
    if (gmPathRefused(args.Arg(0).m_string, "LocDB.Load")) {
        thread->PushInt(0);
        return GM_OK;
    }
    if (!Flag(args, 3)) self->Clear();
    thread->PushInt(self->LoadFile(name, Flag(args, 1), Flag(args, 2)) ? 1 : 0);
    return GM_OK;
}

// Compares the text as stored, before the backslash-n conversion that Get applies. An absent key
// is compared as its "MISSING:" text, so StrCmp(0, "title", "MISSING:title") gives 1 when title is
// absent.
int gmStrCmp(gmThread* thread)
{
    LOCDB_CALL("StrCmp( language, key, text )");
    i32 language;
    const char* key;
    const char* text;
    if (!LanguageAndKey(args, language, key) || !args.String(2, "text", text)) return GM_EXCEPTION;
    const gmStringObject* s = args.Arg(2).GetStringObjectSafe();
    // The narrow text is widened using the string object's own length, not read up to a
    // terminator.
    thread->PushInt(self->Lookup(language, key) == GM_WString::WidenNarrow(text, size_t(s->GetLength())) ? 1 : 0);
    return GM_OK;
}

#undef LOCDB_CALL

// Stringizes the name for the script method and pastes the gm prefix for the function, so Get
// binds gmGet.
#define LOCDB_METHOD(name) GM_BIND_METHOD_RECORD(#name, gm##name)

const gmBindingRecord kRecords[] = {
    LOCDB_METHOD(Get), LOCDB_METHOD(Exists), LOCDB_METHOD(Count),
    LOCDB_METHOD(Add), LOCDB_METHOD(Load),   LOCDB_METHOD(StrCmp),
};
// The count comes from the array's size, so adding a record to kRecords needs no other change.
const gmBindingClass kClass = {"LocDB", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

// gmNewLocDB becomes the type's constructor, which scripts call as K.NewLocDB.
void RegisterLocDBLib(gmMachine* machine) { StrongWrapper<Loc_DB>::Register(machine, kClass, &gmNewLocDB); }

}  // namespace varrow_misc

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("LocDB", "game",
                 "A localisation table: texts by key and language number, loaded from UTF-16LE tab-separated files "
                 "that start with the byte-order mark FF FE (a key column, three note columns, then one column per "
                 "language). Language 0 holds each key's own text.",
                 "Made by `K.NewLocDB( [source [, numbered [, all_columns]]] )`; it goes when the last value holding "
                 "it is collected.",
                 "");
const gmDocRow kLocDBDocs[] = {
    {"Get", "language: int -- a language number; key: string -- the text's name in the table", "WString",
     "The text of the key in that language, with each backslash-n turned into a line break; \"MISSING:\" and the "
     "key when the key is absent, \"LANG OUT OF RANGE\" for an unknown language. Arguments of other kinds are an "
     "error and the call fails."},
    {"Exists", "language: int -- a language number; key: string -- the text's name in the table", "int -- 1 or 0",
     "Whether the language has a text for the key. Arguments of other kinds are an error and the call fails."},
    {"Count", "language: int -- a language number", "int -- the number of keys, 0 for an unknown language",
     "How many texts the language holds. A language of another kind is an error and the call fails."},
    {"Add", "language: int -- a language number; key: string -- the text's name in the table; text: WString -- the text to store", "nothing",
     "Sets the key's text in that language, adding the language when needed. A language outside 0 to the table's "
     "limit, or arguments of other kinds, are an error and the call fails."},
    {"Load",
     "file: string -- a name under the common data folder; numbered: int = 0 -- 1 keys rows by their number and "
     "takes column c as language c; all_columns: int = 0 -- 1 takes column c as language c, 0 skips columns 1-3 and "
     "takes column c as language c - 3; keep: int = 0 -- 1 keeps the texts already loaded",
     "int -- 1 loaded, 0 when the file does not open or is not read",
     "Loads a table file, replacing equal keys; without keep the table is emptied first. A file that does not open, "
     "does not start with FF FE, or is larger than 64 MiB (not read: 0, as for a file that does not open), is named "
     "in a `LOCDB` line of the console. A name of another kind is an error and the call fails."},
    {"StrCmp", "language: int -- a language number; key: string -- the text's name in the table; text: string -- the text to compare with", "int -- 1 or 0",
     "Whether the key's text in that language (as stored, before backslash-n becomes a line break) equals the text. "
     "Arguments of other kinds are an error and the call fails."},
};
GM_DOC_TYPE("LocDB", kLocDBDocs);

const gmDocRow kLocDBConstructorDocs[] = {
    {"NewLocDB",
     "source: string or RawBuffer = (none) -- a file name under the common data folder, or the file's bytes; "
     "numbered: int = 0 -- as in `Load`; all_columns: int = 0 -- as in `Load`",
     "LocDB",
     "A new table, empty or loaded from the source. A file that does not open, or is larger than 64 MiB (not read), "
     "leaves it empty; those, and a source that does not start with FF FE, are named in a `LOCDB` line of the "
     "console. A source of another kind is an error and the call fails."},
};
GM_DOC_TABLE("K", kLocDBConstructorDocs);
