// Loc_DB: localisation tables, the script type "LocDB". A table file is
// UTF-16LE text (a first unit taken as the byte-order mark, whatever it is)
// of tab-separated rows: a key in column 0 and a text per language column.
// Empty lines end the table when lines end in LF alone and are skipped when
// they end in CR LF; "#" starts a comment; cells wrapped in double quotes
// lose them; the last cell of a file without a final line break is dropped.
//
// Keyed mode stores column 0 under its own key as language 0 and columns
// 4, 5, ... as languages 1, 2, ... (with all columns: column c as language c);
// numbered mode keys the rows "0", "1", ... and stores column c as language c.
// Later rows and files win.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"

class gmMachine;

namespace varrow_io {
class File;
}

namespace varrow_misc {

class Loc_DB : public common::StrongHandledObject<Loc_DB> {
public:
    // Languages are 0 to kMaxLanguages; file columns beyond are skipped.
    static constexpr i32 kMaxLanguages = 4096;
    // A table file larger than this is not read (a line says so).
    static constexpr u64 kMaxTableBytes = u64(64) << 20;

    // Parses an open file; false when it is not open. source names the
    // table in the LOCDB lines: one said when it does not start with FF FE
    // (null: none), before the rest is read, and those of its keys. A file
    // larger than kMaxTableBytes, or one no memory can be had for, is not
    // read: the table stays as it was and the result is false, as for a file
    // that does not open.
    bool load(varrow_io::File& file, bool numbered, bool allColumns, const char* source = nullptr);
    // "/datacom/" + name; false when it does not open. Both that and a file
    // that does not start with FF FE are said in a LOCDB line naming it.
    bool LoadFile(const char* name, bool numbered, bool allColumns);
    // Parses the bytes of a table file, as load does.
    void LoadBytes(const u8* bytes, size_t count, bool numbered, bool allColumns, const char* source = nullptr);

    // The text, "MISSING:" + key, or "LANG OUT OF RANGE".
    std::u16string Lookup(i32 language, const std::string& key) const;
    bool Exists(i32 language, const std::string& key) const;
    i32 Count(i32 language) const;
    // False (nothing changes) for a language outside 0..kMaxLanguages.
    bool Add(i32 language, const std::string& key, const std::u16string& text);
    void Clear();
    i32 GetLanguageCount() const { return i32(m_languages.size()); }

    // A cell without its surrounding double quotes (when it has more than one unit).
    static std::u16string Unquote(const std::u16string& cell);
    // A key cell as bytes: U+3000 a space, U+FF03 "#", other units their low
    // byte; trailing spaces and NULs cut. nonAscii counts units above 0xFF
    // (after those two).
    static std::string TrimKey(const std::u16string& cell, i32* nonAscii = nullptr);

private:
    // The line for a table whose first bytes (head, count of them, of total)
    // are not the mark FF FE; none without a source.
    static void SayMark(const u8* head, size_t count, u64 total, const char* source);
    void Parse(const u8* bytes, size_t count, bool numbered, bool allColumns, const char* source);
    void StoreRow(const std::vector<std::u16string>& cells, i32 row, bool numbered, bool allColumns,
                  bool& warnedLanguages);

    // Charges the maps and their entries (native_memory.h).
    void Charge() { m_charge.Set(common::CapacityBytes(m_languages) + m_entryBytes); }

    // While a table is parsed: the name its lines give it (null: none), and
    // whether the row being stored starts right after the file's mark.
    struct Parsing {
        const char* source = nullptr;
        bool firstInFile = false;
    } m_parsing;
    std::vector<std::map<std::string, std::u16string>> m_languages;
    i64 m_nonAsciiTotal = 0;
    u64 m_entryBytes = 0;  // what the maps' entries hold
    common::NativeCharge m_charge;
};

// The script type "LocDB" (K.NewLocDB).
void RegisterLocDBLib(gmMachine* machine);

}  // namespace varrow_misc
