/*
 * Loads tab-separated UTF-16LE localisation tables into one string map per language and answers
 * lookups from them. A file is opened under the common data prefix, checked against a size limit
 * and read whole. Its first bytes are checked for the UTF-16LE mark, which is reported when
 * absent; then Parse splits the text into rows and cells, and StoreRow turns each row into Add
 * calls. Keys are narrowed from column 0, or are the row index for numbered tables. Loading adds
 * to what is already held, replacing equal keys; Add and Clear keep a running byte estimate and
 * call Charge after each change.
 */
#include "lib/varrow_misc/loc_db.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/std_string.h"
#include "engine/file/read_limit.h"
#include "engine/file/virtual_path.h"
#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/wstring.h"

namespace varrow_misc {

namespace {

// UTF-16 code units the parser looks for: tab, line feed, carriage return, double quote and '#'.
constexpr char16_t kTab = 9, kLf = 10, kCr = 13, kQuote = 34, kHash = 0x23;

// Messages of the loader, on the script console under the tag "LOCDB" (the
// debug output while there is no console).
void LogLocDB(const char* function, u32 line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogLocDB(const char* function, u32 line, const char* format, ...)
{
    va_list list;
    va_start(list, format);
    const std::string text = orm::FormatWholeV(format, list);
    va_end(list);
    varrow_debug::gmConsole::PrintAt(varrow_debug::GetConsole(), "lib/varrow_misc/Loc_DB", function, line, "LOCDB",
                                     text);
}

// What one entry of a language map holds: its tree node and the room of its texts.
u64 EntryBytes(const std::string& key, const std::u16string& text)
{
    // An estimate rather than a measurement: the map's value type plus four pointers for the tree
    // node, plus the capacity of both strings.
    return sizeof(std::map<std::string, std::u16string>::value_type) + 4 * sizeof(void*) +
           common::CapacityBytes(key, text);
}

}  // namespace

std::u16string Loc_DB::Unquote(const std::u16string& cell)
{
    // One pair of outer quotes is removed, and only from a cell of at least two units; inner
    // quotes stay.
    if (cell.size() > 1 && cell.front() == kQuote && cell.back() == kQuote) return cell.substr(1, cell.size() - 2);
    return cell;
}

std::string Loc_DB::TrimKey(const std::u16string& cell, i32* nonAscii)
{
    std::string key(cell.size(), '\0');
    i32 wide = 0;
    for (size_t i = 0; i < cell.size(); ++i) {
        char16_t u = cell[i];
        // Ideographic space and fullwidth '#' are mapped to their ASCII forms before counting, so
        // they are never reported as non-ASCII.
        if (u == 0x3000) u = u' ';
        else if (u == 0xFF03) u = u'#';
        // Units above 0xFF are counted and keep only their low byte; for example, U+FEFF becomes
        // the byte 0xFF and adds one. Units from 0x80 to 0xFF are kept without being counted.
        wide += u > 0xFF;
        key[i] = char(u8(u));
    }
    if (nonAscii) *nonAscii += wide;
    while (!key.empty() && (key.back() == ' ' || key.back() == '\0')) key.pop_back();
    return key;
}

bool Loc_DB::Add(i32 language, const std::string& key, const std::u16string& text)
{
    // Languages 0 to kMaxLanguages inclusive are accepted; the vector grows to cover the index.
    if (language < 0 || language > kMaxLanguages) return false;
    if (size_t(language) >= m_languages.size()) m_languages.resize(size_t(language) + 1);
    const auto [entry, added] = m_languages[size_t(language)].try_emplace(key);
    // A replaced entry's old estimate is taken off first, so m_entryBytes stays the sum over the
    // current entries.
    if (!added) m_entryBytes -= EntryBytes(entry->first, entry->second);
    entry->second = text;
    m_entryBytes += EntryBytes(entry->first, entry->second);
    Charge();
    return true;
}

void Loc_DB::Clear()
{
    m_languages.clear();
    m_entryBytes = 0;
    Charge();
}

void Loc_DB::StoreRow(const std::vector<std::u16string>& cells, i32 row, bool numbered, bool allColumns,
                      bool& warnedLanguages)
{
    const char* source = m_parsing.source;
    const bool firstInFile = m_parsing.firstInFile;
    // Where a line says it: " in" and the table, when it is known.
    auto in = [source] { return source ? " in " + orm::ShownInLine(source) : std::string(); };
    // Columns past kMaxLanguages are skipped, with one message per Parse call tracked by
    // warnedLanguages.
    auto store = [&](size_t column, i32 language, const std::string& key) {
        if (language > kMaxLanguages) {
            if (!warnedLanguages)
                LogLocDB("Loc_DB::load", __LINE__, "[error] LocDB::load(): columns past language %d are skipped%s\n",
                         kMaxLanguages, in().c_str());
            warnedLanguages = true;
            return;
        }
        Add(language, key, Unquote(cells[column]));
    };
    if (numbered) {
        const std::string key = std::to_string(row);
        // Numbered rows use the row index as key and column c as language c, so column 0 is
        // language 0; indices past the limit are clamped to kMaxLanguages + 1 only to reach the
        // skip.
        for (size_t c = 0; c < cells.size(); ++c) store(c, i32(std::min<size_t>(c, size_t(kMaxLanguages) + 1)), key);
        return;
    }
    if (cells.empty()) return;
    i32 nonAscii = 0;
    const std::string key = TrimKey(cells[0], &nonAscii);
    // Keys with non-ASCII units are reported but still stored under their narrowed form.
    if (nonAscii > 0) {
        // A key that begins with U+FEFF begins with a byte-order mark: a table
        // converted from a UTF-8 file that started with its own mark (EF BB BF)
        // has it right after the first.
        const bool marked = cells[0][0] == 0xFEFF;
        if (marked && firstInFile)
            LogLocDB("Loc_DB::load", __LINE__,
                     "[error] LocDB::load(): %s has a second byte-order mark FF FE right after the first (a UTF-8 "
                     "file that starts with its own mark EF BB BF keeps it through iconv): its first key is stored "
                     "as \"%s\"\n",
                     source ? orm::ShownInLine(source).c_str() : "the table", orm::ShownInLine(key).c_str());
        else if (marked)
            LogLocDB("Loc_DB::load", __LINE__,
                     "[error] LocDB::load(): a byte-order mark FF FE begins the key stored as \"%s\"%s\n",
                     orm::ShownInLine(key).c_str(), in().c_str());
        for (size_t i = marked ? 1 : 0; i < cells[0].size(); ++i) {
            const char16_t u = cells[0][i];
            if (u > 0xFF && u != 0x3000 && u != 0xFF03)
                LogLocDB("Loc_DB::load", __LINE__,
                         "[error] LocDB:;load(): Found non-ASCII character in key value: %04X%s\n", unsigned(u),
                         in().c_str());
        }
        // A lone byte-order mark has already been reported, so the summary is said only for
        // unmarked keys or for more than one such unit.
        if (!marked || nonAscii > 1)
            LogLocDB("Loc_DB::load", __LINE__,
                     "[error] LocDB::load(): Line with key \"%s\"%s has %d non-ASCII characters, aborting.\n",
                     orm::ShownInLine(key).c_str(), in().c_str(), nonAscii);
        m_nonAsciiTotal += nonAscii;
    }
    // A row whose key trims to nothing stores nothing, not even language 0.
    if (key.empty()) return;
    // Language 0 holds the unquoted key cell itself.
    store(0, 0, key);
    // Without allColumns, columns 1 to 3 are not languages and column c maps to language c - 3;
    // for example, column 4 becomes language 1 and column 6 becomes language 3.
    const size_t first = allColumns ? 1 : 4;
    for (size_t c = first; c < cells.size(); ++c) {
        const size_t language = allColumns ? c : c - 3;
        store(c, i32(std::min<size_t>(language, size_t(kMaxLanguages) + 1)), key);
    }
}

void Loc_DB::SayMark(const u8* head, size_t count, u64 total, const char* source)
{
    // The first two bytes are taken as the mark whatever they are; a table
    // written without it, or as UTF-8 or big-endian UTF-16, is said to be so.
    if (!source || (total >= 2 && count >= 2 && head[0] == 0xFF && head[1] == 0xFE)) return;
    // The bytes in the mark's place: three where they open UTF-8's mark.
    const bool utf8Mark = count >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    std::string first;
    // Two bytes are shown in hex, or three when they open the UTF-8 mark, or fewer when the data
    // is shorter.
    for (size_t i = 0; i < (utf8Mark ? 3 : std::min<size_t>(count, 2)); ++i)
        first += orm::StringFormat(i ? " %02X" : "%02X", head[i]);
    if (total == 0)
        LogLocDB("Loc_DB::load", __LINE__,
                 "[error] LocDB::load(): %s is empty, without the byte-order mark FF FE of UTF-16LE\n",
                 orm::ShownInLine(source).c_str());
    else
        LogLocDB("Loc_DB::load", __LINE__,
                 "[error] LocDB::load(): %s starts with %s, not the byte-order mark FF FE of UTF-16LE\n",
                 orm::ShownInLine(source).c_str(), first.c_str());
}

void Loc_DB::LoadBytes(const u8* bytes, size_t count, bool numbered, bool allColumns, const char* source)
{
    // SayMark gets at most three bytes but the full count, so an empty buffer gets the empty-table
    // message.
    SayMark(bytes, std::min<size_t>(count, 3), count, source);
    Parse(bytes, count, numbered, allColumns, source);
}

void Loc_DB::Parse(const u8* bytes, size_t count, bool numbered, bool allColumns, const char* source)
{
    // A trailing odd byte is ignored.
    const size_t n = count / 2;
    auto unit = [bytes](size_t i) { return char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    // The first unit is the byte-order mark, whatever its value.
    size_t pos = 1;
    i32 row = 0;
    bool warnedLanguages = false;
    std::vector<std::u16string> cells;
    // Past a CR: everything up to and including the next LF.
    auto skipCr = [&](size_t i) {
        while (i < n && unit(i) != kLf) ++i;
        // A CR with no LF after it runs to the end of the data.
        return i < n ? i + 1 : n;
    };
    auto skipLine = [&](size_t i) {
        while (i < n && unit(i) != kLf && unit(i) != kCr) ++i;
        if (i >= n) return n;
        return unit(i) == kLf ? i + 1 : skipCr(i);
    };
    m_parsing.source = source;
    while (pos < n) {
        m_parsing.firstInFile = pos == 1;
        const char16_t first = unit(pos);
        // A line that begins with LF ends the table, and rows after it are never read.
        if (first == kLf) break;
        if (first == kCr) {
            pos = skipCr(pos);
            continue;
        }
        // '#' lines are comments; a line starting with a tab has no key and is skipped, unless the
        // table is numbered, where a leading empty cell is language 0.
        if (first == kHash || (first == kTab && !numbered)) {
            pos = skipLine(pos);
            continue;
        }
        cells.clear();
        size_t start = pos;
        bool ended = false;
        for (size_t i = pos;; ++i) {
            if (i >= n) {
                // Cells already closed by tabs in this row are still stored.
                pos = n;  // the cell cut off by the end of the file is dropped
                break;
            }
            const char16_t u = unit(i);
            if (u != kTab && u != kLf && u != kCr) continue;
            // Each tab, LF or CR closes a cell made of the units since start; a row ending in CR
            // skips through the next LF.
            std::u16string& cell = cells.emplace_back(i - start, u'\0');
            for (size_t k = start; k < i; ++k) cell[k - start] = unit(k);
            if (u == kTab) {
                start = i + 1;
                continue;
            }
            pos = u == kLf ? i + 1 : skipCr(i);
            ended = true;
            break;
        }
        // row counts every row handed to StoreRow, including those it drops, while skipped comment
        // and CR lines are not counted.
        StoreRow(cells, row++, numbered, allColumns, warnedLanguages);
        if (!ended) break;
    }
}

bool Loc_DB::load(varrow_io::File& file, bool numbered, bool allColumns, const char* source)
{
    if (!file.IsOpen()) return false;
    const i64 size = file.GetSize();
    const u64 total = size > 0 ? u64(size) : 0;
    if (total > kMaxTableBytes) {
        // Not read at all: the table stays as it was, and the load fails as
        // for a file that does not open.
        LogLocDB("Loc_DB::load", __LINE__, "[error] LocDB::load(): %s is not read: %s\n",
                 source ? orm::ShownInLine(source).c_str() : "a table",
                 orm::TooLargeReason(total, kMaxTableBytes, "a table").c_str());
        return false;
    }
    // The mark is judged, and said, before the rest is read.
    std::vector<u8> bytes;
    try {
        // Reserving the whole size first lets an allocation failure be reported before any bytes
        // are read.
        bytes.reserve(size_t(total));
    } catch (const std::bad_alloc&) {
        LogLocDB("Loc_DB::load", __LINE__, "[error] LocDB::load(): %s is not read: %s\n",
                 source ? orm::ShownInLine(source).c_str() : "a table", orm::NoRoomReason(total).c_str());
        return false;
    }
    // Up to three bytes are read first, so the mark is reported even when the rest cannot be read.
    bytes.resize(size_t(std::min<u64>(total, 3)));
    bool read = bytes.empty() || file.Read(bytes.data(), bytes.size(), 1) == 1;
    if (read) {
        SayMark(bytes.data(), bytes.size(), total, source);
        const size_t head = bytes.size();
        bytes.resize(size_t(total));
        read = head == total || file.Read(bytes.data() + head, total - head, 1) == 1;
    }
    // A failed read still returns true, parsing an empty buffer that stores nothing.
    if (!read) {
        if (source)
            LogLocDB("Loc_DB::load", __LINE__, "[error] LocDB::load(): %s could not be read (%lld bytes)\n",
                     orm::ShownInLine(source).c_str(), static_cast<long long>(size));
        bytes.clear();
    }
    Parse(bytes.data(), bytes.size(), numbered, allColumns, source);
    return true;
}

bool Loc_DB::LoadFile(const char* name, bool numbered, bool allColumns)
{
    varrow_io::File file;
    const std::string path = std::string(framework::GetCommonDataPrefix()) + (name ? name : "");
    const std::string shown = "\"" + path + "\"";
    // errno is cleared so that a value left by earlier calls is not shown as the cause; when none
    // is set, a generic reason is shown.
    errno = 0;
    if (!file.Open(path.c_str(), "rb", kMaxTableBytes, "a table")) {
        const int error = errno;
        LogLocDB("Loc_DB::LoadFile", __LINE__, "[error] LocDB::LoadFile(): %s does not open (%s)\n",
                 orm::ShownInLine(shown).c_str(), error ? std::strerror(error) : "it cannot be read");
        return false;
    }
    const bool ok = load(file, numbered, allColumns, shown.c_str());
    file.Close();
    return ok;
}

std::u16string Loc_DB::Lookup(i32 language, const std::string& key) const
{
    // Out-of-range languages and missing keys give visible marker strings instead of failing; a
    // missing key shows as "MISSING:" followed by the widened key.
    if (language < 0 || size_t(language) >= m_languages.size()) return u"LANG OUT OF RANGE";
    const auto& map = m_languages[size_t(language)];
    const auto found = map.find(key);
    if (found == map.end()) return u"MISSING:" + GM_WString::WidenNarrow(key.data(), key.size());
    return found->second;
}

bool Loc_DB::Exists(i32 language, const std::string& key) const
{
    return language >= 0 && size_t(language) < m_languages.size() && m_languages[size_t(language)].count(key) > 0;
}

i32 Loc_DB::Count(i32 language) const
{
    // Unknown languages count as zero entries.
    return language >= 0 && size_t(language) < m_languages.size() ? i32(m_languages[size_t(language)].size()) : 0;
}

}  // namespace varrow_misc
