// What a bound script function takes, answers and does, declared in the
// file that binds it. The script reference (tools/gmref) is written from
// these rows and checks them against what the bindings read: the argument
// names must be the names the argument readers give in their error messages
// ("expecting param 0 (mask) as int"), so a reader and the reference say the
// same.
//
//   static const gmDocRow kWorldDocs[] = {
//       {"AddWater", "tile: vector -- tile (x, y) in the grid; amount: int -- 0-255",
//        "nothing",
//        "Adds water to the tile, up to full. A tile outside the grid is an error and the call fails."},
//       {"GetTileCountX", "", "int -- the grid's width in tiles", "The number of tile columns."},
//   };
//   GM_DOC_TYPE("TileWorldPhysical", kWorldDocs);
//
// A row: the script name, the arguments, the result and one or two
// sentences.
// - Arguments, "; " between them, each "name: kinds [= default] [-- meaning]".
//   An argument with a default is optional; "..." as the name stands for any
//   further arguments. "" means the function takes no arguments.
// - The result: "nothing" or "kinds [-- meaning]" (for a data member: its
//   kind and meaning; for a value: its kind).
// - Units go with each value: seconds, frames, world units, tiles, pixels,
//   0-1 or 0-255 colour, and the space of a position.
// A row of a data member, an operator or a value has "" as its arguments. A
// value row whose name ends in '*' covers every value of the table named so.
//
// The owners of a row set are one or more names, ' ' between them (methods
// shared by several types). Type owners name script types; table owners
// name global tables ("K", "K.Sub") or "globals" for the global table
// itself; "*" as a type owner gives the shared methods of every bound type.
//
// A page row (GM_DOC_TYPE_PAGE / GM_DOC_TABLE_PAGE) opens the owner's page:
// its area (drawing, sprites, tile world, physics, input, audio, saves,
// online, debug, geometry, language, game), what it is for, how a value is made and
// released (for a type), and the guide page under docs/ that uses it.
#pragma once
#include <cstddef>

struct gmDocRow {
    const char* m_name;
    const char* m_arguments;
    const char* m_result;
    const char* m_text;
};

struct gmDocPage {
    const char* m_area;
    const char* m_about;
    const char* m_lifetime;  // "" for a table
    const char* m_guide;     // "tile-world.md", "" for none
};

enum class gmDocKind { Type, Table };

// One set of rows of one file; each links itself into one program-wide list.
class gmDocSet {
public:
    gmDocSet(gmDocKind kind, const char* owners, const gmDocRow* rows, int count, const char* file)
        : m_kind(kind), m_owners(owners), m_rows(rows), m_count(count), m_file(file)
    {
        Link();
    }
    gmDocSet(gmDocKind kind, const char* owner, const gmDocPage& page, const char* file)
        : m_kind(kind), m_owners(owner), m_page(page), m_hasPage(true), m_file(file)
    {
        Link();
    }
    gmDocSet(const gmDocSet&) = delete;
    gmDocSet& operator=(const gmDocSet&) = delete;

    static const gmDocSet* First() { return Head(); }
    const gmDocSet* Next() const { return m_next; }

    gmDocKind Kind() const { return m_kind; }
    const char* Owners() const { return m_owners; }
    const gmDocRow* Rows() const { return m_rows; }
    int Count() const { return m_count; }
    const gmDocPage* Page() const { return m_hasPage ? &m_page : nullptr; }
    const char* File() const { return m_file; }

private:
    static const gmDocSet*& Head()
    {
        static const gmDocSet* head = nullptr;
        return head;
    }
    void Link()
    {
        m_next = Head();
        Head() = this;
    }

    gmDocKind m_kind;
    const char* m_owners;
    const gmDocRow* m_rows = nullptr;
    int m_count = 0;
    gmDocPage m_page{};
    bool m_hasPage = false;
    const char* m_file;
    const gmDocSet* m_next = nullptr;
};

// The name the rows give argument `index` of script function `function`:
// of the type named `typeName` when it is not null, else of the one global
// table whose rows have the function. `fallback` when no row says. For the
// error messages of argument readers that have no name of their own, so
// that a message names the argument as the reference does.
const char* gmDocArgumentName(const char* typeName, const char* function, int index, const char* fallback);

#define GM_DOC_JOIN2(a, b) a##b
#define GM_DOC_JOIN(a, b) GM_DOC_JOIN2(a, b)
// The rows of methods, data members and operators of script types.
#define GM_DOC_TYPE(owners, rows)                                                                               \
    static const gmDocSet GM_DOC_JOIN(gmDocSet_, __LINE__)(gmDocKind::Type, owners, rows,                      \
                                                           int(sizeof(rows) / sizeof(gmDocRow)), __FILE__)
// The rows of functions and values of global tables.
#define GM_DOC_TABLE(owners, rows)                                                                              \
    static const gmDocSet GM_DOC_JOIN(gmDocSet_, __LINE__)(gmDocKind::Table, owners, rows,                     \
                                                           int(sizeof(rows) / sizeof(gmDocRow)), __FILE__)
// The opening of a type's page: area, what it is for, how one is made and
// released, the guide page.
#define GM_DOC_TYPE_PAGE(owner, area, about, lifetime, guide)                                                  \
    static const gmDocSet GM_DOC_JOIN(gmDocPage_, __LINE__)(gmDocKind::Type, owner,                            \
                                                            gmDocPage{area, about, lifetime, guide}, __FILE__)
// The opening of a global table's page.
#define GM_DOC_TABLE_PAGE(owner, area, about, guide)                                                           \
    static const gmDocSet GM_DOC_JOIN(gmDocPage_, __LINE__)(gmDocKind::Table, owner,                           \
                                                            gmDocPage{area, about, "", guide}, __FILE__)
