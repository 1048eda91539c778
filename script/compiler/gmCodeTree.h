// The code tree: what a source becomes between parsing and code generation.
//
// The parser builds the tree bottom-up, one node (or a few) per reduced grammar
// production, and folds constant arithmetic as it goes. Nodes and every text taken
// from the source (identifier names, decoded string constants) live in the
// process-wide gmSyntaxTree's arena, which is rewound after each compile and reused.
//
// One compile:
//   gmSyntaxTree& tree = gmSyntaxTree::Get();
//   int result = tree.Parse(source, &machine.GetLog());  // 0, 1 or 2; errors are logged
//   if (result == 0) ... generate code from tree.GetRoot() ...
//   tree.Release();                                      // always, also after an error
// Nodes and their texts stay valid until Release. No node is deeper than
// gmSyntaxTree::MAX_DEPTH levels, so walkers may recurse; chains of nodes that
// walkers take in a loop (gmSyntaxLeadChild, else-if chains) count one level.
//
// Node shapes (kind / subkind, then children; a child a node does not have is null):
//
//   GM_DECLARATION
//     PARAMETER      0: identifier, 1: default value (parsed, never compiled)
//     VARIABLE       0: identifier; detail = gmScope
//   GM_STATEMENT
//     RETURN         0: value or null
//     BREAK, CONTINUE
//     FOR            0: initialiser, 1: condition, 2: increment, 3: body (each may be null)
//     FOREACH        0: collection, 1: value identifier, 2: key identifier or null, 3: body
//     WHILE, DOWHILE 0: condition, 1: body
//     IF             0: condition, 1: then part, 2: else part or null
//     BLOCK          0: first statement or null
//     FORK, CLEANUP, SPAWN   0: block, 1: name identifier or null, 2: "as" value or null
//     FOREACHRANGE   ("foreach ... within") 0: first range expression (the second is
//                    its next sibling), 1: loop identifier, 3: body
//   GM_EXPRESSION
//     OPERATION      detail = gmSyntaxOperator; 0 and 1: operands (see gmSyntaxOperator)
//     CONSTANT       detail = gmConstantType; value = the int, the float or the text
//     IDENTIFIER     value.text = the name; flags GM_NODE_DOT_NAME for ".name"
//     THIS
//     CALL           0: function expression, 1: first argument (chain) or null,
//                    2: explicit `this` of an "a:f()" call or null
//     FUNCTION       0: first parameter (chain) or null, 1: the block
//     TABLE          0: first field (chain) or null
//
// Chains: statement lists and argument, field and parameter lists are linked by
// `next`; `prev` is the node before in the chain, or for a node stored as a child
// (the head of a chain included) the node holding it. One node can be the child of
// two parents: a declaration with a value shares its identifier with the assignment
// that follows it, and a compound assignment's target is a child both of the
// assignment and of its operation, so code generation evaluates it twice.
//
// Lines: a node's line is the scanner's line counter when its production is
// reduced. "if", "while" and "dowhile" take the condition's line, "for" the
// initialiser's, "foreach" the collection's (or first range expression's), and
// "fork", "cleanup" and "spawn" the name's when one is given, else the block's;
// each falls back to the counter when that child is null.
#pragma once
#include "engine/core/types.h"
#include "script/gmMemChain.h"

class gmMachineLog;

enum gmSyntaxKind : i32 {
    GM_DECLARATION = 1,
    GM_STATEMENT = 2,
    GM_EXPRESSION = 3,
};

enum gmDeclarationType : i32 {
    GM_DECLARATION_PARAMETER = 0,
    GM_DECLARATION_VARIABLE = 1,
};

enum gmScope : i32 {
    GM_SCOPE_LOCAL = 0,
    GM_SCOPE_GLOBAL = 1,
    GM_SCOPE_MEMBER = 2,
};

enum gmStatementType : i32 {
    GM_STATEMENT_RETURN = 1,
    GM_STATEMENT_BREAK = 2,
    GM_STATEMENT_CONTINUE = 3,
    GM_STATEMENT_FOR = 4,
    GM_STATEMENT_FOREACH = 5,
    GM_STATEMENT_WHILE = 6,
    GM_STATEMENT_DOWHILE = 7,
    GM_STATEMENT_IF = 8,
    GM_STATEMENT_BLOCK = 9,
    GM_STATEMENT_FORK = 10,
    GM_STATEMENT_FOREACHRANGE = 11,
    GM_STATEMENT_CLEANUP = 12,
    GM_STATEMENT_SPAWN = 13,
};

enum gmExpressionType : i32 {
    GM_EXPRESSION_OPERATION = 1,
    GM_EXPRESSION_CONSTANT = 2,
    GM_EXPRESSION_IDENTIFIER = 3,
    GM_EXPRESSION_THIS = 4,
    GM_EXPRESSION_CALL = 5,
    GM_EXPRESSION_FUNCTION = 6,
    GM_EXPRESSION_TABLE = 7,
};

enum gmConstantType : i32 {
    GM_CONSTANT_INT = 1,
    GM_CONSTANT_FLOAT = 2,
    GM_CONSTANT_STRING = 3,
    GM_CONSTANT_NULL = 4,
};

// Operator codes (detail of an operation node) and their operands.
enum gmSyntaxOperator : i32 {
    GM_OP_DOT = 1,            // a.n: object, identifier
    GM_OP_POS = 2,            // unary, operand in child 0
    GM_OP_NEG = 3,
    GM_OP_BIT_INV = 4,
    GM_OP_NOT = 5,
    GM_OP_IS_NULL = 6,        // "!!"
    GM_OP_IS_NOT_NULL = 7,    // "?"
    GM_OP_INDEX = 8,          // a[i]: object, index (null for "a[]")
    GM_OP_MUL = 9,            // binary: left, right
    GM_OP_DIV = 10,
    GM_OP_REM = 11,
    GM_OP_ADD = 12,
    GM_OP_SUB = 13,
    GM_OP_LT = 14,
    GM_OP_GT = 15,
    GM_OP_LTE = 16,
    GM_OP_GTE = 17,
    GM_OP_EQ = 18,
    GM_OP_NEQ = 19,
    GM_OP_AND = 20,
    GM_OP_OR = 21,
    GM_OP_BIT_OR = 22,
    GM_OP_BIT_XOR = 23,
    GM_OP_BIT_AND = 24,
    GM_OP_SHL = 25,
    GM_OP_SHR = 26,
    GM_OP_ASSIGN = 27,        // target, value
    GM_OP_ASSIGN_IF_NULL = 28,  // "?=": target, value
    GM_OP_FIELD = 29,         // table field key = value: key (identifier or constant), value
};

// Node flags.
enum : u32 {
    GM_NODE_DISCARD = 1u << 0,   // the value is discarded (an expression used as a statement)
    GM_NODE_DOT_NAME = 1u << 1,  // identifier written with a leading "." (member of `this`)
};

struct gmSyntaxNode {
    i32 kind;        // gmSyntaxKind
    i32 subkind;     // gmDeclarationType, gmStatementType or gmExpressionType
    i32 detail;      // operation: gmSyntaxOperator; constant: gmConstantType; variable: gmScope
    u32 flags;
    gmSyntaxNode* children[4];
    gmSyntaxNode* next;
    gmSyntaxNode* prev;  // previous in a chain, or the parent of a child
    i32 line;
    i32 depth;       // levels of children below this node, chains included (0 for a leaf)
    union {
        i32 intValue;
        f32 floatValue;
        const char* text;
    } value;

    // A new zeroed node in the tree's arena.
    static gmSyntaxNode* Create(i32 kind, i32 subkind, i32 line, i32 detail = 0);

    // Stores `node` as child `index` (0..3) and makes this node its parent.
    // Keeps `depth` up to date; a tree deeper than gmSyntaxTree::MAX_DEPTH is
    // marked too deep (see gmSyntaxTree::IsTooDeep).
    void SetChild(int index, gmSyntaxNode* node);

    // Folds a constant operation in place (see gmCodeTree.cpp); true when folded.
    bool Fold();

    bool Is(i32 k, i32 sub) const { return kind == k && subkind == sub; }
    bool IsConstant(i32 type) const { return kind == GM_EXPRESSION && subkind == GM_EXPRESSION_CONSTANT && detail == type; }
    bool IsOperation(i32 op) const { return kind == GM_EXPRESSION && subkind == GM_EXPRESSION_OPERATION && detail == op; }
};

// Appends `node` (and the chain hanging behind it) after the last node of `chain`;
// returns the chain's head, or `node` when `chain` is null.
gmSyntaxNode* gmSyntaxAppend(gmSyntaxNode* chain, gmSyntaxNode* node);

// The child whose code comes first in the code of `n`, when `n` is otherwise
// only instructions and other children around it: the left operand of a
// binary or unary operation, "and", "or", the object of a.b and a[i], the
// callee of a call (its object for a.f() and a:f()). Null for other nodes.
// Chains of such nodes (a + b + c ..., a.b.c, f()()) are generated in a loop,
// so they may be as long as a source makes them.
gmSyntaxNode* gmSyntaxLeadChild(const gmSyntaxNode* n);

// Operation node at the current line with children a and b (not folded).
gmSyntaxNode* gmSyntaxMakeOperation(i32 op, gmSyntaxNode* a, gmSyntaxNode* b);

// target op= value: an assignment whose child 0 is `target` and whose child 1 is
// the operation (op, target, value).
gmSyntaxNode* gmSyntaxMakeCompoundAssign(i32 op, gmSyntaxNode* target, gmSyntaxNode* value);

// Writes "error (%d) <message>" with the current line to the tree's log (the
// machine log given to gmSyntaxTree::Parse), if any.
// Returns 0.
int gmSyntaxError(const char* message);

// The largest source the compiler takes, in bytes. Byte code is several
// times the size of the source it comes from and addresses its jumps with
// 32-bit offsets; 256 MiB keeps any function well within them and still
// holds the longest string constant (kGmMaxStringLength) with room to spare.
// A longer source is refused before it is scanned, and the readers of script
// files refuse such a file before reading it.
constexpr u64 kGmMaxSourceLength = u64(256) << 20;
// Writes the compile error of a source of `bytes` over the limit ("error (1)
// source of %llu bytes is larger than the compiler takes (%llu bytes)") to
// the log, if any. Returns 1, the count of errors.
int gmSourceTooLarge(gmMachineLog* log, u64 bytes);

// The process-wide holder of the tree. Compiles run on one thread and never
// overlap: the busy flag refuses a compile started from inside another.
class gmSyntaxTree {
public:
    // No tree is deeper than this: nesting the parser's own stack cannot take
    // fails as "parser stack overflow", and so does anything else that would
    // nest deeper, so that walkers of the tree may recurse. The code generator
    // takes under 400 bytes of native stack a level (about ten times that in
    // the sanitizer build), so the bound keeps a compile well inside a main
    // thread's stack; it is 499 nested blocks or 333 nested function literals.
    // Left-leaning chains (a + b + ..., a.b.c..., f()()..., else-if chains)
    // count as one level.
    static constexpr i32 MAX_DEPTH = 1000;

    static gmSyntaxTree& Get();

    // Parses `source` into the tree; `log` (or null) receives the messages.
    // Returns 0 when accepted, 1 on a syntax error, a scanner failure, a
    // source over kGmMaxSourceLength or when a parse is already in progress (which changes nothing), 2 when the source nests
    // deeper than the parser's stack allows. The tree stays until Release.
    int Parse(const char* source, gmMachineLog* log);

    // The first statement of the parsed program (the head of its chain).
    gmSyntaxNode* GetRoot() const { return m_root; }
    void SetRoot(gmSyntaxNode* root) { m_root = root; }

    // Back to idle: the arena is rewound (its chunks are kept), root null, not
    // busy, result 0, no log. Every compile calls it after code generation.
    void Release();
    // Returns the arena's chunks to the heap unless a parse is in progress.
    void FreeMemory();

    // A block of the arena; `alignment` is a power of two.
    void* Alloc(u32 size, u32 alignment);
    // A zero-terminated copy of `length` bytes of `text` in the arena.
    char* CopyText(const char* text, u32 length);

    gmMachineLog* GetLog() const { return m_log; }
    // Set when a node of this parse got deeper than MAX_DEPTH; the parse then fails.
    bool IsTooDeep() const { return m_tooDeep; }
    void SetTooDeep(bool tooDeep) { m_tooDeep = tooDeep; }
    bool IsBusy() const { return m_busy; }
    int GetResult() const { return m_result; }
    // Bytes held by the arena (kept between compiles).
    u64 GetArenaBytes() const;

    ~gmSyntaxTree();

private:
    gmSyntaxTree() = default;

    gmMemChain m_arena{1, 4096};  // 1-byte elements, 4096 per chunk
    int m_result = 0;
    bool m_busy = false;
    bool m_tooDeep = false;
    gmMachineLog* m_log = nullptr;
    gmSyntaxNode* m_root = nullptr;
};

// ---- literal values ----
// Each takes the whole token text as the scanner matched it.

// Decimal digits, saturating at 2147483647.
i32 gmParseDecimalInteger(const char* text);
// "0x..." as an unsigned 32-bit number saturating at 0xFFFFFFFF; values from
// 0x80000000 read as negative ints.
i32 gmParseHexInteger(const char* text);
// "0b..." with the same saturation.
i32 gmParseBinaryInteger(const char* text);
// Converted as a double (a trailing "f" ignored), then narrowed to 32 bits.
f32 gmParseFloat(const char* text);
// A character constant with its quotes: the items packed big-end first; with more
// than four items only the last four survive and `*truncated` is set.
i32 gmParseCharacter(const char* text, bool* truncated);
// Decodes a double-quoted string token in place (quotes removed, escapes
// replaced); returns `text`.
char* gmUnescapeString(char* text);
// Decodes a back-quoted string token in place (quotes removed, each doubled back
// quote made one); returns `text`.
char* gmUnquoteBackString(char* text);
