/* Grammar of the script language: LALR(1), no error recovery; the first token no
 * rule accepts ends the parse. Each reduced production builds its part of the code
 * tree (gmCodeTree.h). */

%code requires {
#include "script/compiler/gmCodeTree.h"

// A list under construction: its head and last node, so that appending to long
// statement, argument, field and parameter lists costs no walk.
struct gmSyntaxList {
    gmSyntaxNode* head;
    gmSyntaxNode* tail;
};

// The semantic values hold only pointers and ints, so the parser may move its
// stack when it grows.
#define GMYYSTYPE_IS_TRIVIAL 1
}

%code {
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/gmMachine.h"  // gmMachineLog
#include "script/gmStringObject.h"  // kGmMaxStringLength
#include "script/compiler/gmScanner.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

// Where the statement being read began, for the syntax error's message. The
// parser reads tokens one ahead and keeps no positions, so the tokens are
// followed on their way in: a statement begins with the first token after a
// ';' outside parentheses, after the '{' of a block or a function's body, or
// after the '}' that closes a block (not a function's body or a table, whose
// statement goes on). A '{' opens a table after a token that starts a value
// ('=', '(', ',', ...), else a block.
class StatementStart {
public:
    void Reset() {
        m_line = 1;
        m_tokenLine = 1;
        m_pending = true;
        m_previous = 0;
        m_closedParameters = false;
        m_open.clear();
    }

    void Take(int token, int line) {
        if (token == 0) return;  // the end of the input
        if (m_pending) {
            m_line = line;
            m_pending = false;
        }
        m_tokenLine = m_line;
        switch (token) {
        case '(':
            m_open.push_back({'(', m_previous == GM_TOK_KEYWORD_FUNCTION, false, m_line});
            break;
        case '[': m_open.push_back({'[', false, false, m_line}); break;
        case ')':
        case ']': {
            const bool parameters = !m_open.empty() && m_open.back().kind == '(' && m_open.back().parameters;
            const char opener = token == ')' ? '(' : '[';
            if (!m_open.empty() && m_open.back().kind == opener) m_open.pop_back();
            m_closedParameters = token == ')' && parameters;
            break;
        }
        case '{': {
            const bool table = OpensValue(m_previous);
            const bool body = m_previous == ')' && m_closedParameters;
            m_open.push_back({'{', false, !table && !body, m_line});
            if (!table) m_pending = true;
            break;
        }
        case '}': {
            while (!m_open.empty() && m_open.back().kind != '{') m_open.pop_back();
            if (m_open.empty()) break;
            const Open brace = m_open.back();
            m_open.pop_back();
            m_line = brace.line;
            if (brace.block) m_pending = true;
            break;
        }
        case ';':
            if (m_open.empty() || m_open.back().kind == '{') m_pending = true;
            break;
        default: break;
        }
        m_previous = token;
    }

    // The line of the statement the last token belongs to.
    int TokenLine() const { return m_tokenLine; }
    // The line of the statement the parse is in after the last token, 0 when
    // it is between statements at the outermost level.
    int Line() const {
        if (!m_pending) return m_line;
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (it->kind == '{') return it->line;
        return 0;
    }

private:
    struct Open {
        char kind;        // '(', '[' or '{'
        bool parameters;  // '(': a function's parameters
        bool block;       // '{': a block of statements other than a function's body
        int line;         // the statement's line when it opened
    };

    static bool OpensValue(int token) {
        switch (token) {
        case '=': case '(': case ',': case '[': case ':':
        case GM_TOK_SYMBOL_ASGN_IF_NULL: case GM_TOK_KEYWORD_RETURN: case GM_TOK_KEYWORD_AS:
        case GM_TOK_KEYWORD_IN: case GM_TOK_KEYWORD_WITHIN:
            return true;
        default: return false;
        }
    }

    int m_line = 1;
    int m_tokenLine = 1;
    bool m_pending = true;
    int m_previous = 0;
    bool m_closedParameters = false;
    std::vector<Open> m_open;
};

StatementStart g_statement;
int g_lastToken = 0;  // the token the parser read last (its lookahead on an error)

int LinesIn(const char* text) {
    int lines = 0;
    for (; *text; ++text) lines += *text == '\n';
    return lines;
}

}  // namespace

// Once the tree has grown too deep the parser gets a token no rule accepts, which
// ends the parse at once (gmParseTokens reports it as a stack overflow).
static int gmyylex() {
    if (gmSyntaxTree::Get().IsTooDeep()) return GM_TOK_ERROR_TOKEN;
    const int token = gmScanToken();
    g_lastToken = token;
    // The line the token starts on (a string may run over several).
    if (token > 0) g_statement.Take(token, gmScannerLineNumber - LinesIn(gmScanTokenText()));
    return token;
}

// Called by the parser only when its stack would grow past YYMAXDEPTH.
static void gmyyerror(const char*) { gmSyntaxError("parser stack overflow"); }

namespace {

gmSyntaxNode* Node(i32 kind, i32 subkind, i32 detail = 0) {
    return gmSyntaxNode::Create(kind, subkind, gmScannerLineNumber, detail);
}

// The line of `child`, or the scanner's line when there is none.
i32 LineOf(const gmSyntaxNode* child) { return child ? child->line : gmScannerLineNumber; }

gmSyntaxNode* Statement(i32 subkind, i32 line, gmSyntaxNode* c0 = nullptr, gmSyntaxNode* c1 = nullptr,
                        gmSyntaxNode* c2 = nullptr, gmSyntaxNode* c3 = nullptr) {
    gmSyntaxNode* node = gmSyntaxNode::Create(GM_STATEMENT, subkind, line);
    node->SetChild(0, c0);
    node->SetChild(1, c1);
    node->SetChild(2, c2);
    node->SetChild(3, c3);
    return node;
}

gmSyntaxNode* Folded(i32 op, gmSyntaxNode* a, gmSyntaxNode* b) {
    gmSyntaxNode* node = gmSyntaxMakeOperation(op, a, b);
    node->Fold();
    return node;
}

gmSyntaxNode* Call(gmSyntaxNode* function, gmSyntaxNode* firstArgument, gmSyntaxNode* object) {
    gmSyntaxNode* node = Node(GM_EXPRESSION, GM_EXPRESSION_CALL);
    node->SetChild(0, function);
    node->SetChild(1, firstArgument);
    node->SetChild(2, object);
    return node;
}

// A fork, cleanup or spawn statement: its line is the name's, else the block's.
gmSyntaxNode* ThreadBlock(i32 subkind, gmSyntaxNode* name, gmSyntaxNode* as, gmSyntaxNode* block) {
    return Statement(subkind, LineOf(name ? name : block), block, name, as);
}

gmSyntaxList ListStart(gmSyntaxNode* node) {
    gmSyntaxNode* tail = node;
    while (tail && tail->next) tail = tail->next;
    return {node, tail};
}

// The same result as gmSyntaxAppend(list.head, node), without walking the list.
gmSyntaxList ListAppend(gmSyntaxList list, gmSyntaxNode* node) {
    if (!node) return list;
    if (!list.head) return ListStart(node);
    list.tail->next = node;
    node->prev = list.tail;
    list.tail = node;
    while (list.tail->next) list.tail = list.tail->next;
    return list;
}

// An "if" whose else part is the next "if" of an else-if chain: it becomes the
// else part of the chain's last "if". The head carries the depth of the whole
// chain, which walkers take in a loop.
gmSyntaxList ElseChainAppend(gmSyntaxList chain, gmSyntaxNode* next) {
    chain.tail->SetChild(2, next);
    if (chain.tail->depth > chain.head->depth) chain.head->depth = chain.tail->depth;
    chain.tail = next;
    return chain;
}

// The chain ended by its last else part; the result is its first "if".
gmSyntaxNode* ElseChainEnd(gmSyntaxList chain, gmSyntaxNode* last) {
    return ElseChainAppend(chain, last).head;
}

gmSyntaxNode* Constant(i32 type) { return Node(GM_EXPRESSION, GM_EXPRESSION_CONSTANT, type); }

gmSyntaxNode* IntConstant(i32 value) {
    gmSyntaxNode* node = Constant(GM_CONSTANT_INT);
    node->value.intValue = value;
    return node;
}

}  // namespace
}

%define api.prefix {gmyy}
%define api.token.prefix {GM_TOK_}
%define parse.error custom
%expect 0

%union {
    gmSyntaxNode* node;
    char* text;
    i32 code;
    gmSyntaxList list;
}

%token KEYWORD_LOCAL KEYWORD_GLOBAL KEYWORD_MEMBER KEYWORD_AND KEYWORD_OR KEYWORD_IF KEYWORD_ELSE
%token KEYWORD_WHILE KEYWORD_FOR KEYWORD_FOREACH KEYWORD_IN KEYWORD_WITHIN KEYWORD_DOWHILE KEYWORD_BREAK
%token KEYWORD_CONTINUE KEYWORD_NULL KEYWORD_RETURN KEYWORD_FUNCTION KEYWORD_TABLE KEYWORD_THIS
%token KEYWORD_TRUE KEYWORD_FALSE KEYWORD_FORK KEYWORD_SPAWN KEYWORD_CLEANUP KEYWORD_AS
%token <text> IDENTIFIER HEX_INTEGER BINARY_INTEGER DECIMAL_INTEGER CHARACTER FLOAT STRING
%token SYMBOL_ASGN_BSR SYMBOL_ASGN_BSL SYMBOL_ASGN_ADD SYMBOL_ASGN_MINUS SYMBOL_ASGN_TIMES
%token SYMBOL_ASGN_DIVIDE SYMBOL_ASGN_REM SYMBOL_ASGN_BAND SYMBOL_ASGN_BOR SYMBOL_ASGN_BXOR
%token SYMBOL_ASGN_IF_NULL SYMBOL_RIGHT_SHIFT SYMBOL_LEFT_SHIFT SYMBOL_LTE SYMBOL_GTE SYMBOL_EQ
%token SYMBOL_NEQ SYMBOL_IS_NULL
%token ERROR_TOKEN

/* Binary operators from loosest to tightest, all associating to the left; the
 * prefix operators and the postfix forms bind tighter still (unary_expression). */
%left KEYWORD_OR
%left KEYWORD_AND
%left '|'
%left '^'
%left '&'
%left SYMBOL_EQ SYMBOL_NEQ
%left '<' '>' SYMBOL_LTE SYMBOL_GTE
%left SYMBOL_LEFT_SHIFT SYMBOL_RIGHT_SHIFT
%left '+' '-'
%left '*' '/' '%'

%type <list> statement_list argument_list field_list parameter_list else_chain
%type <node> statement block body declaration expression_statement control_statement loop_statement
%type <node> thread_statement
%type <node> jump_statement assignment condition_clause expression or_expression
%type <node> unary_expression indexed_primary as_value postfix_expression table_constructor
%type <node> function_literal field parameter primary identifier constant string_literal
%type <code> scope unary_operator thread_keyword compound_operator

%start program

%%

program
    : statement_list                { gmSyntaxTree::Get().SetRoot($1.head); }
    ;

statement_list
    : statement                     { $$ = ListStart($1); }
    | statement_list statement      { $$ = ListAppend($1, $2); }
    ;

statement
    : expression_statement
    | declaration
    | control_statement
    | loop_statement
    | jump_statement
    ;

block
    : '{' '}'                       { $$ = Statement(GM_STATEMENT_BLOCK, gmScannerLineNumber); }
    | '{' statement_list '}'        { $$ = Statement(GM_STATEMENT_BLOCK, gmScannerLineNumber, $2.head); }
    ;

body
    : block
    | statement
    ;

declaration
    : scope identifier ';'
        {
            $$ = Node(GM_DECLARATION, GM_DECLARATION_VARIABLE, $1);
            $$->SetChild(0, $2);
        }
    | scope identifier '=' expression ';'
        {
            $$ = Node(GM_DECLARATION, GM_DECLARATION_VARIABLE, $1);
            $$->SetChild(0, $2);
            gmSyntaxAppend($$, gmSyntaxMakeOperation(GM_OP_ASSIGN, $2, $4));
        }
    | scope identifier SYMBOL_ASGN_IF_NULL expression ';'
        {
            $$ = Node(GM_DECLARATION, GM_DECLARATION_VARIABLE, $1);
            $$->SetChild(0, $2);
            gmSyntaxAppend($$, gmSyntaxMakeOperation(GM_OP_ASSIGN_IF_NULL, $2, $4));
        }
    ;

scope
    : KEYWORD_LOCAL                 { $$ = GM_SCOPE_LOCAL; }
    | KEYWORD_GLOBAL                { $$ = GM_SCOPE_GLOBAL; }
    | KEYWORD_MEMBER                { $$ = GM_SCOPE_MEMBER; }
    ;

expression_statement
    : ';'                           { $$ = nullptr; }
    | assignment ';'                { $$ = $1; }
    ;

/* "else" must follow a block at once, so an "if" needs no dangling-else rule.
 * An "else" is followed by a block or by another control statement; the "if ...
 * else" parts before it are collected from left to right (else_chain), so that
 * long else-if chains do not grow the parser's stack. The tree is the same: each
 * "if" holds the next as its else part. */
control_statement
    : KEYWORD_IF '(' expression ')' body
        { $$ = Statement(GM_STATEMENT_IF, LineOf($3), $3, $5); }
    | else_chain block
        { $$ = ElseChainEnd($1, $2); }
    | else_chain KEYWORD_IF '(' expression ')' body
        { $$ = ElseChainEnd($1, Statement(GM_STATEMENT_IF, LineOf($4), $4, $6)); }
    | else_chain thread_statement
        { $$ = ElseChainEnd($1, $2); }
    | thread_statement
    ;

else_chain
    : KEYWORD_IF '(' expression ')' block KEYWORD_ELSE
        { $$ = ListStart(Statement(GM_STATEMENT_IF, LineOf($3), $3, $5)); }
    | else_chain KEYWORD_IF '(' expression ')' block KEYWORD_ELSE
        { $$ = ElseChainAppend($1, Statement(GM_STATEMENT_IF, LineOf($4), $4, $6)); }
    ;

thread_statement
    : thread_keyword identifier block
        { $$ = ThreadBlock($1, $2, nullptr, $3); }
    | thread_keyword block
        { $$ = ThreadBlock($1, nullptr, nullptr, $2); }
    | thread_keyword identifier KEYWORD_AS as_value block
        { $$ = ThreadBlock($1, $2, $4, $5); }
    | thread_keyword KEYWORD_AS as_value block
        { $$ = ThreadBlock($1, nullptr, $3, $4); }
    ;

thread_keyword
    : KEYWORD_FORK                  { $$ = GM_STATEMENT_FORK; }
    | KEYWORD_CLEANUP               { $$ = GM_STATEMENT_CLEANUP; }
    | KEYWORD_SPAWN                 { $$ = GM_STATEMENT_SPAWN; }
    ;

loop_statement
    : KEYWORD_WHILE '(' expression ')' body
        { $$ = Statement(GM_STATEMENT_WHILE, LineOf($3), $3, $5); }
    | KEYWORD_DOWHILE '(' expression ')' body
        { $$ = Statement(GM_STATEMENT_DOWHILE, LineOf($3), $3, $5); }
    | KEYWORD_FOR '(' expression_statement condition_clause ')' body
        { $$ = Statement(GM_STATEMENT_FOR, LineOf($3), $3, $4, nullptr, $6); }
    | KEYWORD_FOR '(' expression_statement condition_clause assignment ')' body
        { $$ = Statement(GM_STATEMENT_FOR, LineOf($3), $3, $4, $5, $7); }
    | KEYWORD_FOREACH '(' identifier KEYWORD_WITHIN argument_list ')' body
        { $$ = Statement(GM_STATEMENT_FOREACHRANGE, LineOf($5.head), $5.head, $3, nullptr, $7); }
    | KEYWORD_FOREACH '(' identifier KEYWORD_IN expression ')' body
        { $$ = Statement(GM_STATEMENT_FOREACH, LineOf($5), $5, $3, nullptr, $7); }
    | KEYWORD_FOREACH '(' identifier KEYWORD_AND identifier KEYWORD_IN expression ')' body
        { $$ = Statement(GM_STATEMENT_FOREACH, LineOf($7), $7, $5, $3, $9); }
    ;

jump_statement
    : KEYWORD_CONTINUE ';'          { $$ = Statement(GM_STATEMENT_CONTINUE, gmScannerLineNumber); }
    | KEYWORD_BREAK ';'             { $$ = Statement(GM_STATEMENT_BREAK, gmScannerLineNumber); }
    | KEYWORD_RETURN ';'            { $$ = Statement(GM_STATEMENT_RETURN, gmScannerLineNumber); }
    | KEYWORD_RETURN expression ';' { $$ = Statement(GM_STATEMENT_RETURN, gmScannerLineNumber, $2); }
    ;

assignment
    : or_expression                                 { $$ = $1; $$->flags |= GM_NODE_DISCARD; }
    | postfix_expression '=' or_expression          { $$ = gmSyntaxMakeOperation(GM_OP_ASSIGN, $1, $3); }
    | postfix_expression SYMBOL_ASGN_IF_NULL or_expression
                                                    { $$ = gmSyntaxMakeOperation(GM_OP_ASSIGN_IF_NULL, $1, $3); }
    | postfix_expression '=' table_constructor      { $$ = gmSyntaxMakeOperation(GM_OP_ASSIGN, $1, $3); }
    | postfix_expression SYMBOL_ASGN_IF_NULL table_constructor
                                                    { $$ = gmSyntaxMakeOperation(GM_OP_ASSIGN_IF_NULL, $1, $3); }
    | postfix_expression compound_operator or_expression
                                                    { $$ = gmSyntaxMakeCompoundAssign($2, $1, $3); }
    ;

compound_operator
    : SYMBOL_ASGN_BSR               { $$ = GM_OP_SHR; }
    | SYMBOL_ASGN_BSL               { $$ = GM_OP_SHL; }
    | SYMBOL_ASGN_ADD               { $$ = GM_OP_ADD; }
    | SYMBOL_ASGN_MINUS             { $$ = GM_OP_SUB; }
    | SYMBOL_ASGN_TIMES             { $$ = GM_OP_MUL; }
    | SYMBOL_ASGN_DIVIDE            { $$ = GM_OP_DIV; }
    | SYMBOL_ASGN_REM               { $$ = GM_OP_REM; }
    | SYMBOL_ASGN_BAND              { $$ = GM_OP_BIT_AND; }
    | SYMBOL_ASGN_BOR               { $$ = GM_OP_BIT_OR; }
    | SYMBOL_ASGN_BXOR              { $$ = GM_OP_BIT_XOR; }
    ;

condition_clause
    : ';'                           { $$ = nullptr; }
    | expression ';'                { $$ = $1; }
    ;

expression
    : or_expression
    | table_constructor
    ;

/* Binary operators over unary expressions, by the precedence declarations above:
 * the same language and the same trees as one nonterminal per level, without a
 * chain of unit reductions under every operand. */
or_expression
    : unary_expression
    | or_expression KEYWORD_OR or_expression                { $$ = gmSyntaxMakeOperation(GM_OP_OR, $1, $3); }
    | or_expression KEYWORD_AND or_expression               { $$ = gmSyntaxMakeOperation(GM_OP_AND, $1, $3); }
    | or_expression '|' or_expression                       { $$ = Folded(GM_OP_BIT_OR, $1, $3); }
    | or_expression '^' or_expression                       { $$ = Folded(GM_OP_BIT_XOR, $1, $3); }
    | or_expression '&' or_expression                       { $$ = Folded(GM_OP_BIT_AND, $1, $3); }
    | or_expression SYMBOL_EQ or_expression                 { $$ = gmSyntaxMakeOperation(GM_OP_EQ, $1, $3); }
    | or_expression SYMBOL_NEQ or_expression                { $$ = gmSyntaxMakeOperation(GM_OP_NEQ, $1, $3); }
    | or_expression '<' or_expression                       { $$ = gmSyntaxMakeOperation(GM_OP_LT, $1, $3); }
    | or_expression '>' or_expression                       { $$ = gmSyntaxMakeOperation(GM_OP_GT, $1, $3); }
    | or_expression SYMBOL_LTE or_expression                { $$ = gmSyntaxMakeOperation(GM_OP_LTE, $1, $3); }
    | or_expression SYMBOL_GTE or_expression                { $$ = gmSyntaxMakeOperation(GM_OP_GTE, $1, $3); }
    | or_expression SYMBOL_LEFT_SHIFT or_expression         { $$ = Folded(GM_OP_SHL, $1, $3); }
    | or_expression SYMBOL_RIGHT_SHIFT or_expression        { $$ = Folded(GM_OP_SHR, $1, $3); }
    | or_expression '+' or_expression                       { $$ = Folded(GM_OP_ADD, $1, $3); }
    | or_expression '-' or_expression                       { $$ = Folded(GM_OP_SUB, $1, $3); }
    | or_expression '*' or_expression                       { $$ = Folded(GM_OP_MUL, $1, $3); }
    | or_expression '/' or_expression                       { $$ = Folded(GM_OP_DIV, $1, $3); }
    | or_expression '%' or_expression                       { $$ = Folded(GM_OP_REM, $1, $3); }
    ;

unary_expression
    : postfix_expression
    | unary_operator unary_expression
        {
            $$ = Node(GM_EXPRESSION, GM_EXPRESSION_OPERATION, $1);
            $$->SetChild(0, $2);
            $$->Fold();
        }
    ;

unary_operator
    : '+'                           { $$ = GM_OP_POS; }
    | '-'                           { $$ = GM_OP_NEG; }
    | '~'                           { $$ = GM_OP_BIT_INV; }
    | SYMBOL_IS_NULL                { $$ = GM_OP_IS_NULL; }
    | '?'                           { $$ = GM_OP_IS_NOT_NULL; }
    | '!'                           { $$ = GM_OP_NOT; }
    ;

indexed_primary
    : primary '[' expression ']'    { $$ = gmSyntaxMakeOperation(GM_OP_INDEX, $1, $3); }
    ;

as_value
    : postfix_expression
    | table_constructor
    ;

postfix_expression
    : primary
    | postfix_expression '[' ']'                    { $$ = gmSyntaxMakeOperation(GM_OP_INDEX, $1, nullptr); }
    | postfix_expression '[' expression ']'         { $$ = gmSyntaxMakeOperation(GM_OP_INDEX, $1, $3); }
    | postfix_expression '(' ')'                    { $$ = Call($1, nullptr, nullptr); }
    | postfix_expression '(' argument_list ')'      { $$ = Call($1, $3.head, nullptr); }
    | postfix_expression ':' indexed_primary '(' ')'                { $$ = Call($3, nullptr, $1); }
    | postfix_expression ':' indexed_primary '(' argument_list ')'  { $$ = Call($3, $5.head, $1); }
    | postfix_expression ':' identifier '(' ')'                     { $$ = Call($3, nullptr, $1); }
    | postfix_expression ':' identifier '(' argument_list ')'       { $$ = Call($3, $5.head, $1); }
    | postfix_expression '.' identifier             { $$ = gmSyntaxMakeOperation(GM_OP_DOT, $1, $3); }
    ;

argument_list
    : expression                            { $$ = ListStart($1); }
    | argument_list ',' expression          { $$ = ListAppend($1, $3); }
    ;

table_constructor
    : KEYWORD_TABLE '(' ')'                 { $$ = Node(GM_EXPRESSION, GM_EXPRESSION_TABLE); }
    | KEYWORD_TABLE '(' field_list ')'      { $$ = Node(GM_EXPRESSION, GM_EXPRESSION_TABLE); $$->SetChild(0, $3.head); }
    | '{' '}'                               { $$ = Node(GM_EXPRESSION, GM_EXPRESSION_TABLE); }
    | '{' field_list '}'                    { $$ = Node(GM_EXPRESSION, GM_EXPRESSION_TABLE); $$->SetChild(0, $2.head); }
    | '{' field_list ',' '}'                { $$ = Node(GM_EXPRESSION, GM_EXPRESSION_TABLE); $$->SetChild(0, $2.head); }
    ;

function_literal
    : KEYWORD_FUNCTION '(' parameter_list ')' block
        {
            $$ = Node(GM_EXPRESSION, GM_EXPRESSION_FUNCTION);
            $$->SetChild(0, $3.head);
            $$->SetChild(1, $5);
        }
    | KEYWORD_FUNCTION '(' ')' block
        {
            $$ = Node(GM_EXPRESSION, GM_EXPRESSION_FUNCTION);
            $$->SetChild(1, $4);
        }
    ;

field_list
    : field                                 { $$ = ListStart($1); }
    | field_list ',' field                  { $$ = ListAppend($1, $3); }
    ;

field
    : expression
    | identifier '=' expression             { $$ = gmSyntaxMakeOperation(GM_OP_FIELD, $1, $3); }
    | constant '=' expression               { $$ = gmSyntaxMakeOperation(GM_OP_FIELD, $1, $3); }
    ;

parameter_list
    : parameter                             { $$ = ListStart($1); }
    | parameter_list ',' parameter          { $$ = ListAppend($1, $3); }
    ;

parameter
    : identifier
        {
            $$ = Node(GM_DECLARATION, GM_DECLARATION_PARAMETER);
            $$->SetChild(0, $1);
        }
    | identifier '=' expression
        {
            $$ = Node(GM_DECLARATION, GM_DECLARATION_PARAMETER);
            $$->SetChild(0, $1);
            $$->SetChild(1, $3);
        }
    ;

primary
    : identifier
    | '.' identifier                        { $$ = $2; $$->flags |= GM_NODE_DOT_NAME; }
    | KEYWORD_THIS                          { $$ = Node(GM_EXPRESSION, GM_EXPRESSION_THIS); }
    | constant
    | function_literal
    | '(' expression ')'                    { $$ = $2; }
    ;

identifier
    : IDENTIFIER
        {
            $$ = Node(GM_EXPRESSION, GM_EXPRESSION_IDENTIFIER);
            $$->value.text = $1;
        }
    ;

constant
    : HEX_INTEGER                   { $$ = IntConstant(gmParseHexInteger($1)); }
    | BINARY_INTEGER                { $$ = IntConstant(gmParseBinaryInteger($1)); }
    | DECIMAL_INTEGER               { $$ = IntConstant(gmParseDecimalInteger($1)); }
    | KEYWORD_TRUE                  { $$ = IntConstant(1); }
    | KEYWORD_FALSE                 { $$ = IntConstant(0); }
    | CHARACTER
        {
            bool truncated = false;
            $$ = IntConstant(gmParseCharacter($1, &truncated));
            if (truncated) {
                if (gmMachineLog* log = gmSyntaxTree::Get().GetLog())
                    log->Print("truncated char, line %d", gmScannerLineNumber);
            }
        }
    | FLOAT
        {
            $$ = Constant(GM_CONSTANT_FLOAT);
            $$->value.floatValue = gmParseFloat($1);
        }
    | string_literal
    | KEYWORD_NULL                  { $$ = Constant(GM_CONSTANT_NULL); }
    ;

string_literal
    : STRING
        {
            $$ = Constant(GM_CONSTANT_STRING);
            $$->value.text = ($1[0] == '`') ? gmUnquoteBackString($1) : gmUnescapeString($1);
            // A constant becomes a string when the code is made: it must fit one.
            const size_t length = std::strlen($$->value.text);
            if (length > size_t(kGmMaxStringLength)) {
                char message[96];
                std::snprintf(message, sizeof(message), "string constant: %zu bytes is more than a string may hold",
                              length);
                gmSyntaxError(message);
                YYABORT;
            }
        }
    ;

%%

// "parse error: found 'TOKEN', statement began on line N": the token the parser
// could not take (its first 40 bytes, bytes outside printable ASCII as \xNN) or
// "end of input", and the line of the statement it was reading (left out
// between statements).
static int yyreport_syntax_error(const yypcontext_t*) {
    if (gmSyntaxTree::Get().IsTooDeep()) {
        gmSyntaxError("parser stack overflow");
        return 0;
    }
    std::string message = "parse error: found ";
    if (g_lastToken <= 0) {
        message += "end of input";
    } else {
        constexpr size_t kShown = 40;
        const std::string text = gmScanTokenText();
        message += '\'';
        for (size_t i = 0; i < text.size() && i < kShown; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 32 && c < 127) {
                message += char(c);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
                message += escaped;
            }
        }
        if (text.size() > kShown) message += "...";
        message += '\'';
    }
    if (const int line = g_lastToken > 0 ? g_statement.TokenLine() : g_statement.Line()) message += ", statement began on line " + std::to_string(line);
    gmSyntaxError(message.c_str());
    return 0;
}

int gmParseTokens() {
    gmSyntaxTree& tree = gmSyntaxTree::Get();
    tree.SetTooDeep(false);
    g_statement.Reset();
    g_lastToken = 0;
    const int result = gmyyparse();
    if (!tree.IsTooDeep()) return result;
    if (result == 0) gmSyntaxError("parser stack overflow");  // grew too deep on its last reduction
    return 2;
}
