#include "script/compiler/gmCodeTree.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "script/gmMachine.h"  // gmMachineLog
#include "script/compiler/gmScanner.h"

// ---- the holder ----

gmSyntaxTree& gmSyntaxTree::Get() {
    static gmSyntaxTree* tree = new gmSyntaxTree();  // lives for the whole process
    return *tree;
}

gmSyntaxTree::~gmSyntaxTree() {
    m_busy = false;
    FreeMemory();
}

void* gmSyntaxTree::Alloc(u32 size, u32 alignment) { return m_arena.Alloc(size, alignment); }

char* gmSyntaxTree::CopyText(const char* text, u32 length) {
    char* copy = static_cast<char*>(Alloc(length + 1, 4));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

u64 gmSyntaxTree::GetArenaBytes() const { return m_arena.TotalBytes(); }

void gmSyntaxTree::Release() {
    m_arena.Rewind();
    m_root = nullptr;
    m_busy = false;
    m_tooDeep = false;
    m_result = 0;
    m_log = nullptr;
}

void gmSyntaxTree::FreeMemory() {
    if (!m_busy) m_arena.FreeAll();
}

int gmSourceTooLarge(gmMachineLog* log, u64 bytes) {
    if (log)
        log->Print("error (1) source of %llu bytes is larger than the compiler takes (%llu bytes)",
                   static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(kGmMaxSourceLength));
    return 1;
}

int gmSyntaxTree::Parse(const char* source, gmMachineLog* log) {
    if (m_busy) return 1;
    // Looked at no further than one byte past the limit.
    const size_t length = source ? strnlen(source, size_t(kGmMaxSourceLength) + 1) : 0;
    if (length > kGmMaxSourceLength) return gmSourceTooLarge(log, std::strlen(source));
    m_result = 0;
    m_busy = true;
    m_tooDeep = false;
    m_log = log;
    m_root = nullptr;
    gmScanInput* input = gmScanSource(source ? source : "");
    m_result = gmParseTokens();
    gmScanRelease(input);
    return m_result;
}

// ---- nodes ----

gmSyntaxNode* gmSyntaxNode::Create(i32 kind, i32 subkind, i32 line, i32 detail) {
    void* memory = gmSyntaxTree::Get().Alloc(sizeof(gmSyntaxNode), alignof(gmSyntaxNode));
    gmSyntaxNode* node = static_cast<gmSyntaxNode*>(std::memset(memory, 0, sizeof(gmSyntaxNode)));
    node->kind = kind;
    node->subkind = subkind;
    node->line = line;
    node->detail = detail;
    return node;
}

gmSyntaxNode* gmSyntaxLeadChild(const gmSyntaxNode* n) {
    if (!n || n->kind != GM_EXPRESSION) return nullptr;
    if (n->subkind == GM_EXPRESSION_CALL) {
        if (n->children[2]) return n->children[2];
        gmSyntaxNode* f = n->children[0];
        return f && f->IsOperation(GM_OP_DOT) ? f->children[0] : f;
    }
    if (n->subkind != GM_EXPRESSION_OPERATION) return nullptr;
    switch (n->detail) {
        case GM_OP_DOT: case GM_OP_POS: case GM_OP_NEG: case GM_OP_BIT_INV: case GM_OP_NOT:
        case GM_OP_IS_NULL: case GM_OP_IS_NOT_NULL: case GM_OP_INDEX: case GM_OP_MUL: case GM_OP_DIV:
        case GM_OP_REM: case GM_OP_ADD: case GM_OP_SUB: case GM_OP_LT: case GM_OP_GT: case GM_OP_LTE:
        case GM_OP_GTE: case GM_OP_EQ: case GM_OP_NEQ: case GM_OP_AND: case GM_OP_OR: case GM_OP_BIT_OR:
        case GM_OP_BIT_XOR: case GM_OP_BIT_AND: case GM_OP_SHL: case GM_OP_SHR:
            return n->children[0];
        default: return nullptr;
    }
}

namespace {
// Whether walkers reach `child` of `parent` without a level of recursion: it
// continues a chain its parent leads (see gmSyntaxLeadChild), or an else-if
// chain.
bool ContinuesChain(const gmSyntaxNode* parent, int index, const gmSyntaxNode* child) {
    if (parent->Is(GM_STATEMENT, GM_STATEMENT_IF)) return index == 2 && child->Is(GM_STATEMENT, GM_STATEMENT_IF);
    if (!gmSyntaxLeadChild(child)) return false;
    if (parent->Is(GM_EXPRESSION, GM_EXPRESSION_CALL)) {
        // Its object (a:f()), or the callee, whose own object leads for a.f().
        return index == 2 || index == 0;
    }
    return index == 0 && gmSyntaxLeadChild(parent) != nullptr;
}
}  // namespace

void gmSyntaxNode::SetChild(int index, gmSyntaxNode* node) {
    children[index] = node;
    if (!node) return;
    node->prev = this;
    // A chain (argument, field, parameter or statement list) is generated at the
    // level of its head: every member counts.
    const i32 step = ContinuesChain(this, index, node) ? 0 : 1;
    for (const gmSyntaxNode* n = node; n; n = n->next) {
        if (n->depth + step > depth) depth = n->depth + step;
    }
    if (depth > gmSyntaxTree::MAX_DEPTH) gmSyntaxTree::Get().SetTooDeep(true);
}

gmSyntaxNode* gmSyntaxAppend(gmSyntaxNode* chain, gmSyntaxNode* node) {
    if (!chain) return node;
    if (!node) return chain;
    gmSyntaxNode* last = chain;
    while (last->next) last = last->next;
    last->next = node;
    node->prev = last;
    return chain;
}

gmSyntaxNode* gmSyntaxMakeOperation(i32 op, gmSyntaxNode* a, gmSyntaxNode* b) {
    gmSyntaxNode* node = gmSyntaxNode::Create(GM_EXPRESSION, GM_EXPRESSION_OPERATION, gmScannerLineNumber, op);
    node->SetChild(0, a);
    node->SetChild(1, b);
    return node;
}

gmSyntaxNode* gmSyntaxMakeCompoundAssign(i32 op, gmSyntaxNode* target, gmSyntaxNode* value) {
    gmSyntaxNode* operation = gmSyntaxMakeOperation(op, target, value);
    gmSyntaxNode* assign = gmSyntaxMakeOperation(GM_OP_ASSIGN, target, operation);
    return assign;
}

int gmSyntaxError(const char* message) {
    if (gmMachineLog* log = gmSyntaxTree::Get().GetLog()) log->Print("error (%d) %s", gmScannerLineNumber, message);
    return 0;
}

// ---- constant folding ----
//
// Unary +, -, ~ and ! of an int constant, and + and - of a float constant, fold to
// a constant of the operand's type. Binary *, /, %, +, - of two int or float
// constants, and |, ^, &, <<, >> of two int constants, fold to a constant: two ints
// give an int (*, + and - wrap at 32 bits, / truncates toward zero, % takes the
// sign of the dividend, shift counts are taken modulo 32 and >> is arithmetic);
// with a float operand both are taken as floats and the result is a float (% is
// fmod). A division or remainder by the constant 0 (int 0 or float 0.0) stays an
// operation for run time. Comparisons, "and", "or", "!!", "?" and string or null
// operands are never folded. INT_MIN / -1 folds to INT_MIN and INT_MIN % -1 to 0.

static bool IsIntConstant(const gmSyntaxNode* n) { return n && n->IsConstant(GM_CONSTANT_INT); }
static bool IsFloatConstant(const gmSyntaxNode* n) { return n && n->IsConstant(GM_CONSTANT_FLOAT); }

bool gmSyntaxNode::Fold() {
    if (kind != GM_EXPRESSION || subkind != GM_EXPRESSION_OPERATION) return false;
    gmSyntaxNode* a = children[0];
    gmSyntaxNode* b = children[1];

    if (detail >= GM_OP_POS && detail <= GM_OP_NOT) {
        if (IsIntConstant(a)) {
            const u32 v = u32(a->value.intValue);
            u32 r = v;
            switch (detail) {
                case GM_OP_POS: r = v; break;
                case GM_OP_NEG: r = 0u - v; break;
                case GM_OP_BIT_INV: r = ~v; break;
                case GM_OP_NOT: r = (v == 0) ? 1u : 0u; break;
            }
            subkind = GM_EXPRESSION_CONSTANT;
            detail = GM_CONSTANT_INT;
            value.intValue = i32(r);
        } else if (IsFloatConstant(a) && (detail == GM_OP_POS || detail == GM_OP_NEG)) {
            u32 bits;
            std::memcpy(&bits, &a->value.floatValue, 4);
            if (detail == GM_OP_NEG) bits ^= 0x80000000u;
            subkind = GM_EXPRESSION_CONSTANT;
            detail = GM_CONSTANT_FLOAT;
            value.intValue = 0;
            std::memcpy(&value.floatValue, &bits, 4);
        } else {
            return false;
        }
        children[0] = nullptr;
        depth = 0;  // a leaf now
        return true;
    }

    const bool arithmetic = detail >= GM_OP_MUL && detail <= GM_OP_SUB;
    const bool bitwise = detail >= GM_OP_BIT_OR && detail <= GM_OP_SHR;
    if (!arithmetic && !bitwise) return false;

    if (IsIntConstant(a) && IsIntConstant(b)) {
        const i32 x = a->value.intValue, y = b->value.intValue;
        const u32 ux = u32(x), uy = u32(y);
        u32 r = 0;
        switch (detail) {
            case GM_OP_MUL: r = ux * uy; break;
            case GM_OP_ADD: r = ux + uy; break;
            case GM_OP_SUB: r = ux - uy; break;
            case GM_OP_DIV:
                if (y == 0) return false;
                r = (x == INT_MIN && y == -1) ? u32(INT_MIN) : u32(x / y);
                break;
            case GM_OP_REM:
                if (y == 0) return false;
                r = (y == -1) ? 0u : u32(x % y);
                break;
            case GM_OP_BIT_OR: r = ux | uy; break;
            case GM_OP_BIT_XOR: r = ux ^ uy; break;
            case GM_OP_BIT_AND: r = ux & uy; break;
            case GM_OP_SHL: r = ux << (uy & 31u); break;
            case GM_OP_SHR: r = u32(x >> (uy & 31u)); break;
        }
        subkind = GM_EXPRESSION_CONSTANT;
        detail = GM_CONSTANT_INT;
        value.intValue = i32(r);
    } else if (arithmetic && (IsIntConstant(a) || IsFloatConstant(a)) && (IsIntConstant(b) || IsFloatConstant(b))) {
        const f32 x = IsFloatConstant(a) ? a->value.floatValue : f32(a->value.intValue);
        const f32 y = IsFloatConstant(b) ? b->value.floatValue : f32(b->value.intValue);
        f32 r = 0.0f;
        switch (detail) {
            case GM_OP_MUL: r = x * y; break;
            case GM_OP_ADD: r = x + y; break;
            case GM_OP_SUB: r = x - y; break;
            case GM_OP_DIV:
                if (y == 0.0f) return false;
                r = x / y;
                break;
            case GM_OP_REM:
                if (y == 0.0f) return false;
                r = std::fmod(x, y);
                break;
        }
        subkind = GM_EXPRESSION_CONSTANT;
        detail = GM_CONSTANT_FLOAT;
        value.intValue = 0;
        value.floatValue = r;
    } else {
        return false;
    }
    children[0] = nullptr;
    children[1] = nullptr;
    depth = 0;  // a leaf now
    return true;
}

// ---- literal values ----

i32 gmParseDecimalInteger(const char* text) {
    u64 v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + u64(*p - '0');
        if (v > 0x7FFFFFFFu) return 0x7FFFFFFF;
    }
    return i32(v);
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

i32 gmParseHexInteger(const char* text) {
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    u32 v = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        if (v > 0x0FFFFFFFu) return -1;  // saturated at 0xFFFFFFFF
        v = (v << 4) | u32(d);
    }
    return i32(v);
}

i32 gmParseBinaryInteger(const char* text) {
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) p += 2;
    u32 v = 0;
    for (; *p == '0' || *p == '1'; ++p) {
        if (v > 0x7FFFFFFFu) return -1;  // saturated at 0xFFFFFFFF
        v = (v << 1) | u32(*p - '0');
    }
    return i32(v);
}

f32 gmParseFloat(const char* text) {
    size_t length = std::strlen(text);
    if (length && (text[length - 1] == 'f' || text[length - 1] == 'F')) --length;
    double d = 0.0;
    auto result = std::from_chars(text, text + length, d);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: strtod gives the infinity or zero.
        d = std::strtod(std::string(text, length).c_str(), nullptr);
    }
    return static_cast<f32>(d);
}

// The byte an escape "\c" stands for in a character constant or string.
static int SimpleEscape(char c) {
    switch (c) {
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: return u8(c);  // \' \" \\ and any other character stand for themselves
    }
}

i32 gmParseCharacter(const char* text, bool* truncated) {
    const char* p = text + 1;
    const char* end = text + std::strlen(text) - 1;  // the closing quote
    u32 v = 0;
    int items = 0;
    while (p < end) {
        u32 byte;
        if (*p == '\\' && p + 1 < end) {
            byte = u32(SimpleEscape(p[1]));
            p += 2;
        } else {
            byte = u8(*p++);
        }
        v = (v << 8) | byte;
        ++items;
    }
    if (truncated) *truncated = items > 4;
    return i32(v);
}

char* gmUnescapeString(char* text) {
    const size_t length = std::strlen(text);
    if (length < 2) return text;
    const char* src = text + 1;
    const char* end = text + length - 1;  // the closing quote
    char* dst = text;
    while (src < end) {
        if (*src == '\\' && src + 1 < end) {
            const char c = src[1];
            src += 2;
            if (c >= '0' && c <= '9') {
                unsigned v = unsigned(c - '0');
                for (int i = 0; i < 2 && src < end && *src >= '0' && *src <= '9'; ++i) v = v * 10 + unsigned(*src++ - '0');
                *dst++ = char(v & 0xFF);
            } else {
                *dst++ = char(SimpleEscape(c));
            }
        } else {
            *dst++ = *src++;
        }
    }
    *dst = 0;
    return text;
}

char* gmUnquoteBackString(char* text) {
    const size_t length = std::strlen(text);
    if (length < 2) return text;
    const char* src = text + 1;
    const char* end = text + length - 1;  // the closing back quote
    char* dst = text;
    while (src < end) {
        if (*src == '`' && src + 1 < end && src[1] == '`') ++src;
        *dst++ = *src++;
    }
    *dst = 0;
    return text;
}
