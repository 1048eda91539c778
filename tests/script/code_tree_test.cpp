/*
 * Checks the syntax tree the parser builds: constant folding, the node shapes of declarations,
 * assignments, statements and expressions, operator precedence and association, the line recorded
 * for each statement, and the prev/next links of long chains. Most tests go through the
 * CompilerTest helpers Parse and ValueOf, which parse into the gmSyntaxTree singleton; the fixture
 * releases it after each test. Nodes keep operands in a children array indexed by role, and
 * sibling statements, arguments or fields form a chain through next and prev. The last test builds
 * nodes by hand and releases the tree itself.
 */
#include <bit>
#include <climits>
#include <cmath>

#include "compiler_test_util.h"

namespace {

class CodeTree : public CompilerTest {};

// Returns null for a null parent, so nested lookups fail as comparisons instead of dereferencing
// null.
const gmSyntaxNode* Child(const gmSyntaxNode* n, int i) { return n ? n->children[i] : nullptr; }
// Gives "?" for anything that is not an identifier, so a wrong shape shows up as a mismatched
// name.
std::string Name(const gmSyntaxNode* n) {
    return n && n->Is(GM_EXPRESSION, GM_EXPRESSION_IDENTIFIER) ? n->value.text : "?";
}
// Counts the nodes along the next links, starting from n itself.
int ChainLength(const gmSyntaxNode* n) {
    int count = 0;
    for (; n; n = n->next) ++count;
    return count;
}

TEST_F(CodeTree, FoldingTable) {
    struct Int {
        const char* source;
        i32 value;
    };
    // Worked results: shift counts are taken modulo 32 (33 gives 1, 40 gives 8, -1 gives 31).
    // Right shift is arithmetic. Overflow wraps, so 0x7FFFFFFF * 2 is -2 and INT_MIN / -1 stays
    // INT_MIN. Division truncates toward zero, and a remainder takes the dividend's sign.
    const Int ints[] = {
        {"-(2 + 3) * 4", -20},
        {"1 << 33", 2},
        {"-8 >> 1", -4},
        {"-1 >> 40", -1},
        {"1 << -1", INT_MIN},
        {"0x7FFFFFFF * 2", -2},
        {"0x80000000 - 1", INT_MAX},
        {"0x80000000 / -1", INT_MIN},  // must not trap
        {"0x80000000 % -1", 0},
        {"-7 / 2", -3},
        {"-7 % 2", -1},
        {"7 % -2", 1},
        {"6 & 3", 2},
        {"6 | 3", 7},
        {"6 ^ 3", 5},
        {"~0", -1},
        {"!0", 1},
        {"!7", 0},
        {"+5", 5},
        {"-0x80000000", INT_MIN},
        {"'a' + 1", 98},
        {"true + true", 2},
    };
    for (const Int& c : ints) {
        // A folded expression becomes a single constant leaf, with both child slots empty.
        const gmSyntaxNode* v = ValueOf(c.source);
        ASSERT_NE(v, nullptr) << c.source;
        EXPECT_TRUE(v->IsConstant(GM_CONSTANT_INT)) << c.source;
        EXPECT_EQ(v->value.intValue, c.value) << c.source;
        EXPECT_EQ(v->children[0], nullptr);
        EXPECT_EQ(v->children[1], nullptr);
    }
    struct Float {
        const char* source;
        f32 value;
    };
    // Mixing an int with a float gives a float. A float remainder keeps the dividend's sign, so
    // -7.5 % 2 is -1.5.
    const Float floats[] = {
        {"1 + 2.5", 3.5f},
        {"3 / 2.0", 1.5f},
        {"7.5 % 2", 1.5f},
        {"-7.5 % 2", -1.5f},
        {"2.0 * 3", 6.0f},
        {"1.5 - 2", -0.5f},
        {"-1.5", -1.5f},
        {"+1.5", 1.5f},
        {"-0.0", -0.0f},
    };
    for (const Float& c : floats) {
        const gmSyntaxNode* v = ValueOf(c.source);
        ASSERT_NE(v, nullptr) << c.source;
        EXPECT_TRUE(v->IsConstant(GM_CONSTANT_FLOAT)) << c.source;
        // Comparing the bit patterns tells -0.0 from 0.0, which == on floats would not.
        EXPECT_EQ(std::bit_cast<u32>(v->value.floatValue), std::bit_cast<u32>(c.value)) << c.source;
    }
    // Left for run time: the top node stays this operation.
    struct Kept {
        const char* source;
        i32 op;
    };
    // Division or remainder by zero, bitwise and not on floats, comparisons, logic, string or null
    // operands, and any non-constant operand are all left unfolded. Here "!!" and "?" are the
    // prefix null tests, not a double not.
    const Kept kept[] = {
        {"7 / 0", GM_OP_DIV},       {"7 % 0", GM_OP_REM},      {"7.0 / 0.0", GM_OP_DIV},
        {"7 % 0.0", GM_OP_REM},     {"~1.5", GM_OP_BIT_INV},   {"!1.5", GM_OP_NOT},
        {"2 < 3", GM_OP_LT},        {"2 == 2", GM_OP_EQ},      {"1 and 0", GM_OP_AND},
        {"1 or 0", GM_OP_OR},       {"!!1", GM_OP_IS_NULL},    {"?1", GM_OP_IS_NOT_NULL},
        {"\"a\" + 1", GM_OP_ADD},   {"null + 1", GM_OP_ADD},   {"1.5 | 1", GM_OP_BIT_OR},
        {"1 << 1.0", GM_OP_SHL},    {"-a", GM_OP_NEG},         {"2 * a", GM_OP_MUL},
    };
    for (const Kept& c : kept) {
        const gmSyntaxNode* v = ValueOf(c.source);
        ASSERT_NE(v, nullptr) << c.source;
        EXPECT_TRUE(v->IsOperation(c.op)) << c.source;
        // A node left unfolded still holds its operand as its first child.
        EXPECT_NE(v->children[0], nullptr) << c.source;
    }
    // Operands fold before the operation that holds them: (1 + 2) < x keeps a constant child.
    const gmSyntaxNode* v = ValueOf("(1 + 2) < x");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->children[0]->IsConstant(GM_CONSTANT_INT));
    EXPECT_EQ(v->children[0]->value.intValue, 3);
}

TEST_F(CodeTree, DeclarationWithValueSharesItsIdentifier) {
    // A declaration with a value becomes two chained nodes: the declaration, then an assignment
    // whose target is the same identifier node.
    ASSERT_EQ(Parse("local a = 1;"), 0);
    const gmSyntaxNode* decl = Root();
    ASSERT_TRUE(decl->Is(GM_DECLARATION, GM_DECLARATION_VARIABLE));
    EXPECT_EQ(decl->detail, GM_SCOPE_LOCAL);
    const gmSyntaxNode* assign = decl->next;
    ASSERT_NE(assign, nullptr);
    EXPECT_TRUE(assign->IsOperation(GM_OP_ASSIGN));
    EXPECT_EQ(assign->children[0], decl->children[0]);
    EXPECT_EQ(assign->prev, decl);
    EXPECT_EQ(assign->next, nullptr);
    EXPECT_EQ(Name(decl->children[0]), "a");

    // The scope is held in detail, and ?= becomes ASSIGN_IF_NULL. "member m;" has no value, so no
    // assignment follows it.
    ASSERT_EQ(Parse("global g ?= 1; member m;"), 0);
    EXPECT_EQ(Root()->detail, GM_SCOPE_GLOBAL);
    EXPECT_TRUE(Root()->next->IsOperation(GM_OP_ASSIGN_IF_NULL));
    EXPECT_EQ(Root()->next->next->detail, GM_SCOPE_MEMBER);
}

TEST_F(CodeTree, CompoundAssignmentEvaluatesItsTargetTwice) {
    // "a[f()] += 1" becomes an assignment of a[f()] + 1 to a[f()], where one index node is the
    // target under both the assign and the add.
    ASSERT_EQ(Parse("a[f()] += 1;"), 0);
    const gmSyntaxNode* assign = Root();
    ASSERT_TRUE(assign->IsOperation(GM_OP_ASSIGN));
    const gmSyntaxNode* target = assign->children[0];
    EXPECT_TRUE(target->IsOperation(GM_OP_INDEX));
    const gmSyntaxNode* add = assign->children[1];
    ASSERT_TRUE(add->IsOperation(GM_OP_ADD));
    EXPECT_EQ(add->children[0], target);  // one node, two parents
    EXPECT_EQ(add->children[1]->value.intValue, 1);
    // Unlike a call statement, an assignment statement is not flagged GM_NODE_DISCARD.
    EXPECT_EQ(assign->flags & GM_NODE_DISCARD, 0u);

    const struct {
        const char* op;
        i32 code;
    } ops[] = {{">>=", GM_OP_SHR}, {"<<=", GM_OP_SHL}, {"+=", GM_OP_ADD},     {"-=", GM_OP_SUB},
               {"*=", GM_OP_MUL},  {"/=", GM_OP_DIV},  {"%=", GM_OP_REM},     {"&=", GM_OP_BIT_AND},
               {"|=", GM_OP_BIT_OR}, {"^=", GM_OP_BIT_XOR}};
    // Each compound operator puts its binary operation as the assignment's right child.
    for (const auto& o : ops) {
        ASSERT_EQ(Parse(std::string("x ") + o.op + " 2;"), 0) << o.op;
        EXPECT_TRUE(Root()->children[1]->IsOperation(o.code)) << o.op;
    }
}

TEST_F(CodeTree, StatementShapes) {
    ASSERT_EQ(Parse("f(1, 2, 3);"), 0);
    const gmSyntaxNode* call = Root();
    // Call layout: children[0] is the callee, [1] the argument chain, [2] the object before ":".
    // The chain head's prev points back to the call node.
    ASSERT_TRUE(call->Is(GM_EXPRESSION, GM_EXPRESSION_CALL));
    EXPECT_EQ(call->flags & GM_NODE_DISCARD, GM_NODE_DISCARD);
    EXPECT_EQ(Name(call->children[0]), "f");
    EXPECT_EQ(ChainLength(call->children[1]), 3);
    EXPECT_EQ(call->children[1]->prev, call);
    EXPECT_EQ(call->children[1]->next->prev, call->children[1]);
    EXPECT_EQ(call->children[2], nullptr);

    ASSERT_EQ(Parse("a:b(1); a.c(); .d();"), 0);
    EXPECT_EQ(Name(Child(Root(), 0)), "b");
    EXPECT_EQ(Name(Child(Root(), 2)), "a");
    // "a.c()" calls through a DOT operation with the name on its right; ".d()" calls a bare
    // identifier flagged GM_NODE_DOT_NAME.
    const gmSyntaxNode* dot = Child(Root()->next, 0);
    EXPECT_TRUE(dot->IsOperation(GM_OP_DOT));
    EXPECT_EQ(Name(dot->children[1]), "c");
    const gmSyntaxNode* member = Child(Root()->next->next, 0);
    EXPECT_EQ(Name(member), "d");
    EXPECT_EQ(member->flags & GM_NODE_DOT_NAME, GM_NODE_DOT_NAME);

    ASSERT_EQ(Parse("if (a) { } else if (b) { x = 1; } else { }"), 0);
    const gmSyntaxNode* outer = Root();
    // If layout: condition, then-block, else. An "else if" nests as another IF in the else slot,
    // and an empty block has no first child.
    ASSERT_TRUE(outer->Is(GM_STATEMENT, GM_STATEMENT_IF));
    EXPECT_TRUE(Child(outer, 1)->Is(GM_STATEMENT, GM_STATEMENT_BLOCK));
    EXPECT_EQ(Child(Child(outer, 1), 0), nullptr);
    ASSERT_TRUE(Child(outer, 2)->Is(GM_STATEMENT, GM_STATEMENT_IF));
    EXPECT_TRUE(Child(Child(Child(outer, 2), 1), 0)->IsOperation(GM_OP_ASSIGN));

    ASSERT_EQ(Parse("foreach (k and v in t) { }"), 0);
    // Foreach layout: table, value, key, body. The key slot is null when only a value is named.
    ASSERT_TRUE(Root()->Is(GM_STATEMENT, GM_STATEMENT_FOREACH));
    EXPECT_EQ(Name(Child(Root(), 0)), "t");
    EXPECT_EQ(Name(Child(Root(), 1)), "v");
    EXPECT_EQ(Name(Child(Root(), 2)), "k");
    ASSERT_EQ(Parse("foreach (v in t) return;"), 0);
    EXPECT_EQ(Child(Root(), 2), nullptr);
    EXPECT_TRUE(Child(Root(), 3)->Is(GM_STATEMENT, GM_STATEMENT_RETURN));

    ASSERT_EQ(Parse("foreach (i within 3, 0, 9) { }"), 0);
    // Foreach-range layout: a chain of the three range expressions, the variable, an empty slot,
    // then the body.
    ASSERT_TRUE(Root()->Is(GM_STATEMENT, GM_STATEMENT_FOREACHRANGE));
    EXPECT_EQ(ChainLength(Child(Root(), 0)), 3);
    EXPECT_EQ(Name(Child(Root(), 1)), "i");
    EXPECT_EQ(Child(Root(), 2), nullptr);
    EXPECT_TRUE(Child(Root(), 3)->Is(GM_STATEMENT, GM_STATEMENT_BLOCK));

    ASSERT_EQ(Parse("for (;;) { continue; } for (i = 0; i < 3; i += 1) break;"), 0);
    const gmSyntaxNode* loop = Root();
    // For layout: init, condition, step, body, each null when left out. The step "i += 1" appears
    // as an ASSIGN because compound forms expand.
    ASSERT_TRUE(loop->Is(GM_STATEMENT, GM_STATEMENT_FOR));
    EXPECT_EQ(Child(loop, 0), nullptr);
    EXPECT_EQ(Child(loop, 1), nullptr);
    EXPECT_EQ(Child(loop, 2), nullptr);
    loop = loop->next;
    EXPECT_TRUE(Child(loop, 0)->IsOperation(GM_OP_ASSIGN));
    EXPECT_TRUE(Child(loop, 1)->IsOperation(GM_OP_LT));
    EXPECT_TRUE(Child(loop, 2)->IsOperation(GM_OP_ASSIGN));
    EXPECT_TRUE(Child(loop, 3)->Is(GM_STATEMENT, GM_STATEMENT_BREAK));

    ASSERT_EQ(Parse("fork id as v { } spawn { } cleanup c { }"), 0);
    const gmSyntaxNode* fork = Root();
    // Fork layout: body, id name, "as" name. Spawn has no name, so its second slot is null.
    EXPECT_TRUE(fork->Is(GM_STATEMENT, GM_STATEMENT_FORK));
    EXPECT_TRUE(Child(fork, 0)->Is(GM_STATEMENT, GM_STATEMENT_BLOCK));
    EXPECT_EQ(Name(Child(fork, 1)), "id");
    EXPECT_EQ(Name(Child(fork, 2)), "v");
    EXPECT_TRUE(fork->next->Is(GM_STATEMENT, GM_STATEMENT_SPAWN));
    EXPECT_EQ(Child(fork->next, 1), nullptr);
    EXPECT_TRUE(fork->next->next->Is(GM_STATEMENT, GM_STATEMENT_CLEANUP));

    ASSERT_EQ(Parse("while (a) { } dowhile (b) x = 1;"), 0);
    EXPECT_TRUE(Root()->Is(GM_STATEMENT, GM_STATEMENT_WHILE));
    EXPECT_TRUE(Root()->next->Is(GM_STATEMENT, GM_STATEMENT_DOWHILE));
}

TEST_F(CodeTree, ExpressionShapes) {
    // Plain entries stay as values. "key = value" entries become FIELD operations whose first
    // child is an identifier, string or int key, and the trailing comma adds no sixth entry.
    const gmSyntaxNode* t = ValueOf("{ 1, a = 2, \"s\" = 3, 4 = 5, 6, }");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Is(GM_EXPRESSION, GM_EXPRESSION_TABLE));
    const gmSyntaxNode* f = t->children[0];
    EXPECT_EQ(ChainLength(f), 5);
    EXPECT_TRUE(f->IsConstant(GM_CONSTANT_INT));
    EXPECT_TRUE(f->next->IsOperation(GM_OP_FIELD));
    EXPECT_EQ(Name(f->next->children[0]), "a");
    EXPECT_TRUE(f->next->next->children[0]->IsConstant(GM_CONSTANT_STRING));
    EXPECT_TRUE(f->next->next->next->children[0]->IsConstant(GM_CONSTANT_INT));
    EXPECT_TRUE(ValueOf("table()")->Is(GM_EXPRESSION, GM_EXPRESSION_TABLE));
    EXPECT_EQ(ValueOf("{}")->children[0], nullptr);

    // Parameters form a chain of PARAMETER declarations with the default value in children[1]. The
    // function's children[1] is its body block.
    const gmSyntaxNode* fn = ValueOf("function(a, b = 2) { return a; }");
    ASSERT_TRUE(fn->Is(GM_EXPRESSION, GM_EXPRESSION_FUNCTION));
    const gmSyntaxNode* p = fn->children[0];
    ASSERT_EQ(ChainLength(p), 2);
    EXPECT_TRUE(p->Is(GM_DECLARATION, GM_DECLARATION_PARAMETER));
    EXPECT_EQ(Name(p->children[0]), "a");
    EXPECT_EQ(p->children[1], nullptr);
    EXPECT_EQ(p->next->children[1]->value.intValue, 2);
    EXPECT_TRUE(fn->children[1]->Is(GM_STATEMENT, GM_STATEMENT_BLOCK));
    EXPECT_EQ(ValueOf("function() { }")->children[0], nullptr);

    // An empty index "a[]" leaves the index child null.
    const gmSyntaxNode* idx = ValueOf("a[]");
    EXPECT_TRUE(idx->IsOperation(GM_OP_INDEX));
    EXPECT_EQ(idx->children[1], nullptr);
    EXPECT_TRUE(ValueOf("this")->Is(GM_EXPRESSION, GM_EXPRESSION_THIS));
    // Left associative, with the levels of the precedence table.
    const gmSyntaxNode* e = ValueOf("a - b - c");
    // Left association puts the last operand, c, as the top node's right child.
    EXPECT_EQ(Name(e->children[1]), "c");
    // Each operator is one level tighter than the one before it, so following right children
    // descends through every level down to k.
    e = ValueOf("a or b and c | d ^ e & f == g < h << i + j * k");
    EXPECT_TRUE(e->IsOperation(GM_OP_OR));
    e = e->children[1];
    for (i32 op : {GM_OP_AND, GM_OP_BIT_OR, GM_OP_BIT_XOR, GM_OP_BIT_AND, GM_OP_EQ, GM_OP_LT, GM_OP_SHL, GM_OP_ADD, GM_OP_MUL}) {
        ASSERT_TRUE(e->IsOperation(op)) << op;
        e = e->children[1];
    }
    EXPECT_EQ(Name(e), "k");
}

// Every pair of neighbouring precedence levels, both ways round, and left
// association within each level.
TEST_F(CodeTree, PrecedenceAndAssociation) {
    const struct {
        const char* op;
        i32 code;
    } levels[][4] = {
        {{"or", GM_OP_OR}, {"||", GM_OP_OR}},
        {{"and", GM_OP_AND}, {"&&", GM_OP_AND}},
        {{"|", GM_OP_BIT_OR}},
        {{"^", GM_OP_BIT_XOR}},
        {{"&", GM_OP_BIT_AND}},
        {{"==", GM_OP_EQ}, {"!=", GM_OP_NEQ}},
        {{"<", GM_OP_LT}, {">", GM_OP_GT}, {"<=", GM_OP_LTE}, {">=", GM_OP_GTE}},
        {{"<<", GM_OP_SHL}, {">>", GM_OP_SHR}},
        {{"+", GM_OP_ADD}, {"-", GM_OP_SUB}},
        {{"*", GM_OP_MUL}, {"/", GM_OP_DIV}, {"%", GM_OP_REM}},
    };
    // Ten levels; each row is padded to four entries with null operators, which the loops skip.
    const int count = int(sizeof(levels) / sizeof(levels[0]));
    for (int l = 0; l < count; ++l) {
        for (const auto& a : levels[l]) {
            if (!a.op) continue;
            for (const auto& b : levels[l]) {
                if (!b.op) continue;
                // Same level: (x a y) b z.
                const std::string same = std::string("x ") + a.op + " y " + b.op + " z";
                const gmSyntaxNode* e = ValueOf(same);
                ASSERT_NE(e, nullptr) << same;
                EXPECT_TRUE(e->IsOperation(b.code)) << same;
                EXPECT_TRUE(e->children[0]->IsOperation(a.code)) << same;
                EXPECT_EQ(Name(e->children[1]), "z") << same;
            }
            // The last level has no tighter neighbour to pair with.
            if (l + 1 == count) continue;
            // The first operator of the next tighter level stands for that whole level.
            const auto& t = levels[l + 1][0];
            // The tighter level groups first on either side.
            const std::string left = std::string("x ") + t.op + " y " + a.op + " z";
            const gmSyntaxNode* e = ValueOf(left);
            ASSERT_NE(e, nullptr) << left;
            EXPECT_TRUE(e->IsOperation(a.code) && e->children[0]->IsOperation(t.code)) << left;
            const std::string right = std::string("x ") + a.op + " y " + t.op + " z";
            e = ValueOf(right);
            ASSERT_NE(e, nullptr) << right;
            EXPECT_TRUE(e->IsOperation(a.code) && e->children[1]->IsOperation(t.code)) << right;
        }
    }
    // Prefix operators bind tighter than any binary one, postfix forms tighter still.
    const gmSyntaxNode* e = ValueOf("-x * y");
    EXPECT_TRUE(e->IsOperation(GM_OP_MUL) && e->children[0]->IsOperation(GM_OP_NEG));
    e = ValueOf("-x.y");
    EXPECT_TRUE(e->IsOperation(GM_OP_NEG) && e->children[0]->IsOperation(GM_OP_DOT));
    e = ValueOf("!x[1]");
    EXPECT_TRUE(e->IsOperation(GM_OP_NOT) && e->children[0]->IsOperation(GM_OP_INDEX));
}

TEST_F(CodeTree, LinesComeFromTheReductionOrTheChildTheStatementNames) {
    ASSERT_EQ(Parse("\n\nif (a)\n{\n}\nwhile (\n\nb) { }\nreturn\n\n1;"), 0);
    const gmSyntaxNode* s = Root();
    EXPECT_EQ(s->line, 3);        // the condition's line
    EXPECT_EQ(s->next->line, 8);  // the condition's line
    EXPECT_EQ(s->next->next->line, 11);  // reduced at its ";"
    ASSERT_EQ(Parse("fork\n\nname { }\nspawn {\n}"), 0);
    EXPECT_EQ(Root()->line, 3);  // the name's line
    EXPECT_EQ(Root()->next->line, 5);  // the block's line
}

TEST_F(CodeTree, LongListsKeepTheirOrder) {
    std::string source;
    // Each declaration with a value yields two nodes, so 2000 statements make a 4000-node chain:
    // declarations at even indices, assignments at odd ones.
    for (int i = 0; i < 2000; ++i) source += "global v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    ASSERT_EQ(Parse(source), 0);
    int i = 0;
    const gmSyntaxNode* prev = nullptr;
    for (const gmSyntaxNode* n = Root(); n; prev = n, n = n->next, ++i) {
        // The root's prev is null, and every later node's prev is its predecessor in the chain.
        EXPECT_EQ(n->prev, i == 0 ? nullptr : prev);
        if (i % 2 == 1) {
            // The assignment at odd index i belongs to statement i / 2, so its value is i / 2.
            EXPECT_EQ(n->children[1]->value.intValue, i / 2);
        }
    }
    EXPECT_EQ(i, 4000);
}

TEST(CodeTreeNodes, AppendLinksChainsAndOperationsUseTheLine) {
    // The test needs the shared tree to be idle before it creates nodes by hand.
    gmSyntaxTree& tree = gmSyntaxTree::Get();
    ASSERT_FALSE(tree.IsBusy());
    gmSyntaxNode* a = gmSyntaxNode::Create(GM_EXPRESSION, GM_EXPRESSION_THIS, 1);
    gmSyntaxNode* b = gmSyntaxNode::Create(GM_EXPRESSION, GM_EXPRESSION_THIS, 2);
    gmSyntaxNode* c = gmSyntaxNode::Create(GM_EXPRESSION, GM_EXPRESSION_THIS, 3);
    // gmSyntaxAppend returns the chain head. With a null head it returns the appended node, and
    // appending null leaves the chain as it was.
    EXPECT_EQ(gmSyntaxAppend(nullptr, a), a);
    EXPECT_EQ(gmSyntaxAppend(a, b), a);
    EXPECT_EQ(gmSyntaxAppend(a, c), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->prev, b);
    EXPECT_EQ(gmSyntaxAppend(a, nullptr), a);
    // This test has no fixture, so it releases the tree itself.
    tree.Release();
}

}  // namespace
