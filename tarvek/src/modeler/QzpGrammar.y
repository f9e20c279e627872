/* The grammar of QZP, run by bison's generalized LR parser. The actions emit
   bytecode at once through the code generator of the function being compiled:
   there is no syntax tree. Three places need more than one token of look-ahead
   and are followed on two stacks until one dies (the conflicts pinned below):
   - "( NAME )" is a parenthesised name or the parameter of a lambda;
   - "primary [" is an index or the start of a variadic call;
   - a statement's "NAME [" or "NAME ." starts a call or an assignment.
   While two stacks live no action runs; the survivor's actions then run once
   each, in text order. */

%glr-parser
%define api.pure
%define api.prefix {qzp}
%define api.token.prefix {TOK_}
%define parse.error verbose
%expect 2
%expect-rr 3

%code requires {
#include <cstdint>
namespace tarvek::qzp {
class ParseContext;
class VString;
}
}

%code {
#include <cmath>
#include <cstring>
#include <limits>

#include "modeler/ParseContext.h"

using tarvek::qzp::ParseContext;

static int qzplex(QZPSTYPE* value, ParseContext* ctx);
static void qzperror(ParseContext* ctx, const char* message);

// Runs an action's code; a failure aborts the parse (parseModule reports it).
#define ACT(...)                                       \
    do {                                               \
        if (!ctx->run([&] { __VA_ARGS__; })) YYABORT;  \
    } while (0)
#define G ctx->generator()
}

%param {tarvek::qzp::ParseContext* ctx}

%union {
    int64_t integer;
    double real;
    tarvek::qzp::VString* name;
    uint32_t index;
    int op;
}

/* Tokens in the order syntax errors list them. */
%token END 0 "end-of-file"
%token <name> NAME "variable or function name"
%token <integer> INTEGER "integer"
%token <real> DOUBLE "double"
%token <name> STRING "string"
%token USE "`use` keyword" MINIMIZE "`minimize` keyword" MAXIMIZE "`maximize` keyword"
%token CONSTRAINT "`constraint` keyword" TRUE "`true` keyword" FALSE "`false` keyword" NAN "`nan` keyword"
%token INF "`inf` keyword" NIL "`nil` keyword" FOR "`for` keyword" BREAK "`break` keyword"
%token CONTINUE "`continue` keyword" IN "`in` keyword" IF "`if` keyword" ELSE "`else` keyword"
%token FUNCTION "`function` keyword" RETURN "`return` keyword" LOCAL "`local` keyword" DO "`do` keyword"
%token WHILE "`while` keyword" TRY "`try` keyword" CATCH "`catch` keyword" THROW "`throw` keyword"
%token TYPEOF "`typeof` keyword"
%token ARROW "=> operator" LEFT_ARROW "<- operator" AND "&& operator" OR "|| operator" LEQ "<= operator"
%token GEQ ">= operator" EQ "== operator" NEQ "!= operator" RANGE ".. operator" ADD_ASSIGN "+= operator"
%token SUB_ASSIGN "-= operator" MUL_ASSIGN "*= operator" DIV_ASSIGN "/= operator" MOD_ASSIGN "%= operator"
%token IS "is operator" IS_NIL "is nil operator" IS_INT "is int operator" IS_DOUBLE "is double operator"
%token '=' '?' ':' '<' '>' '-' '+' '*' '/' '%' '!' '[' ']' '.' '(' ')' '{' '}' ',' ';'
/* What the lexer returns after a lexical error: no state accepts it. */
%token LEXICAL_ERROR

%type <op> assignment_operator local_assignment_operator modifier

/* From the loosest binding to the tightest. */
%precedence THEN
%precedence ELSE
%precedence ARROW
%right '?' ':'
%left OR
%left AND
%left EQ NEQ
%left IS '<' '>' LEQ GEQ IS_NIL IS_INT IS_DOUBLE
%left '+' '-'
%left '*' '/' '%'
%precedence UNARY

%start start

%%

start:
    END
  | function_list END
  | use_section END
  | use_section function_list END
  ;

use_section:
    use_statement
  | use_section use_statement
  ;

use_statement:
    USE NAME ';'    { ACT(ctx->useModule($2)); }
  ;

function_list:
    function
  | function_list function
  ;

function:
    FUNCTION NAME '(' function_identifier_list ')'  { ACT(ctx->beginFunction($2)); }
      block_statement                               { ACT(ctx->endFunction()); }
  | FUNCTION NAME '(' ')'                           { ACT(ctx->beginFunction($2)); }
      block_statement                               { ACT(ctx->endFunction()); }
  ;

/* primary_expression comes before the statements: where a statement's first
   name may start a call or an assignment, the parser's default is the call,
   so that an error after the name lists what may follow an expression. */
primary_expression:
    NAME            { ACT(G.pushVariable($1)); }
  | TRUE            { ACT(G.emit(tarvek::qzp::OP_PUSH_INT, 1)); }
  | FALSE           { ACT(G.emit(tarvek::qzp::OP_PUSH_INT, 0)); }
  | NAN             { ACT(G.pushDouble(std::numeric_limits<double>::quiet_NaN())); }
  | INF             { ACT(G.pushDouble(std::numeric_limits<double>::infinity())); }
  | NIL             { ACT(G.emit(tarvek::qzp::OP_PUSH_NIL)); }
  | STRING          { ACT(G.pushString($1)); }
  | INTEGER         { ACT(G.pushInteger($1)); }
  | DOUBLE          { ACT(G.pushDouble($1)); }
  | primary_expression '[' expression ']'   { ACT(G.emit(tarvek::qzp::OP_INDEX_GET)); }
  | primary_expression '.' NAME             { ACT(G.emitMemberGet($3)); }
  | function_call
  | '(' expression ')'
  ;

function_identifier_list:
    NAME                                { ACT(ctx->addParameterName($1)); }
  | function_identifier_list ',' NAME   { ACT(ctx->addParameterName($3)); }
  ;

statement:
    block_statement
  | assignment_statement
  | local_assignment_statement
  | local_statement
  | if_else_statement
  | for_statement
  | while_statement
  | dowhile_statement
  | continue_statement
  | break_statement
  | modifier_statement
  | throw_statement
  | trycatch_statement
  | function_call_statement
  | return_statement
  | ';'
  ;

block_statement:
    '{' '}'
  | '{'             { ACT(G.pushScope()); }
      statement_list '}'  { ACT(G.closeScope()); }
  ;

statement_list:
    statement
  | statement_list statement
  ;

assignment_statement:
    NAME assignment_operator        { ACT(G.beginAssignment($1, $2)); }
      expression ';'                { ACT(G.assignVariable($1, $2)); }
  | NAME                            { ACT(G.beginKeyedAssignment($1)); }
      assignment_compositor_list assignment_operator  { ACT(G.pushKeys($1, $4)); }
      expression ';'                { ACT(G.finishKeyedAssignment($1, $4)); }
  ;

assignment_operator:
    '='           { $$ = 0; }
  | LEFT_ARROW    { $$ = 1; }
  | ADD_ASSIGN    { $$ = 2; }
  | SUB_ASSIGN    { $$ = 3; }
  | DIV_ASSIGN    { $$ = 4; }
  | MUL_ASSIGN    { $$ = 5; }
  | MOD_ASSIGN    { $$ = 6; }
  ;

assignment_compositor_list:
    assignment_compositor
  | assignment_compositor_list assignment_compositor
  ;

assignment_compositor:
    '[' filter_iterator ']'     { ACT(G.addIteratedKey()); }
  | '[' arithm_expression ']'   { ACT(G.addPlainKey()); }
  | '[' range_expression ']'    { ACT(G.addRangeKey()); }
  | '.' NAME                    { ACT(G.addMemberKey($2)); }
  ;

local_assignment_statement:
    LOCAL NAME local_assignment_operator expression ';'  { ACT(G.assignNewLocal($2, $3)); }
  | LOCAL NAME                  <index>{ ACT($$ = G.beginKeyedLocal($2)); }
      assignment_compositor_list local_assignment_operator  { ACT(G.pushKeysOnly()); }
      expression ';'            { ACT(G.finishKeyedLocal($3, $5)); }
  ;

local_assignment_operator:
    '='           { $$ = 0; }
  | LEFT_ARROW    { $$ = 1; }
  ;

local_statement:
    LOCAL NAME ';'    { ACT(G.declareLocal($2)); }
  ;

if_else_statement:
    if_condition statement %prec THEN   { ACT(G.endIf()); }
  | if_condition statement ELSE         { ACT(G.beginElse()); }
      statement                         { ACT(G.endIfElse()); }
  ;

if_condition:
    IF '(' expression ')'   { ACT(G.beginIf()); }
  ;

for_statement:
    FOR                     { ACT(G.beginLoop()); }
      for_compositor_list statement  { ACT(G.closeLoop()); }
  ;

for_compositor_list:
    for_compositor
  | for_compositor_list for_compositor
  ;

for_compositor:
    '[' filter_iterator ']'
  | '[' range_expression ']'    { ACT(G.openRangeIteration()); }
  ;

while_statement:
    WHILE                   { ACT(G.beginLoop()); }
      '(' expression ')'    { ACT(G.whileCondition()); }
      statement             { ACT(G.endWhile()); }
  ;

dowhile_statement:
    DO                      { ACT(G.beginLoop()); }
      statement WHILE '(' expression ')' ';'  { ACT(G.endDoWhile()); }
  ;

continue_statement:
    CONTINUE ';'    { ACT(G.emitContinue()); }
  ;

break_statement:
    BREAK ';'       { ACT(G.emitBreak()); }
  ;

modifier_statement:
    modifier expression ';'   { ACT(G.emit(tarvek::qzp::OP_MODIFY, static_cast<uint32_t>($1))); }
  ;

modifier:
    MINIMIZE      { $$ = 0; }
  | MAXIMIZE      { $$ = 1; }
  | CONSTRAINT    { $$ = 2; }
  ;

throw_statement:
    THROW expression ';'  { ACT(G.emitThrow()); }
  | THROW ';'             { ACT(G.emitRethrow()); }
  ;

trycatch_statement:
    TRY                         { ACT(G.beginTry()); }
      statement CATCH '(' NAME ')'  { ACT(G.beginCatch($6)); }
      statement                 { ACT(G.endTryCatch()); }
  ;

function_call_statement:
    function_call ';'   { ACT(G.emit(tarvek::qzp::OP_POP)); }
  ;

return_statement:
    RETURN ';'              { ACT(G.emitReturn(false)); }
  | RETURN expression ';'   { ACT(G.emitReturn(true)); }
  ;

expression:
    arithm_expression
  | table_expression
  | range_expression
  ;

range_expression:
    arithm_expression RANGE arithm_expression   { ACT(G.emit(tarvek::qzp::OP_RANGE)); }
  ;

table_expression:
    '{' '}'             { ACT(G.emit(tarvek::qzp::OP_MAP)); }
  | '{'                 { ACT(G.emit(tarvek::qzp::OP_MAP)); }
      table_list '}'
  ;

table_list:
    expression                              { ACT(G.emit(tarvek::qzp::OP_MAP_ADD)); }
  | table_key '=' expression                { ACT(G.emit(tarvek::qzp::OP_MAP_SET)); }
  | table_key ':' expression                { ACT(G.emit(tarvek::qzp::OP_MAP_SET)); }
  | table_list ',' expression               { ACT(G.emit(tarvek::qzp::OP_MAP_ADD)); }
  | table_list ',' table_key '=' expression { ACT(G.emit(tarvek::qzp::OP_MAP_SET)); }
  | table_list ',' table_key ':' expression { ACT(G.emit(tarvek::qzp::OP_MAP_SET)); }
  ;

table_key:
    STRING          { ACT(G.pushString($1)); }
  | NAME            { ACT(G.pushString($1)); }
  | INTEGER         { ACT(G.pushInteger($1)); }
  | '-' INTEGER     { ACT(G.pushInteger(-$2)); }
  ;

arithm_expression:
    primary_expression
  | lambda_expression
  | arithm_expression OR            <index>{ ACT($$ = G.emit(tarvek::qzp::OP_JUMP_IF_TRUE)); }
      arithm_expression             { ACT(G.emit(tarvek::qzp::OP_OR); G.patchToHere($3)); }
  | arithm_expression AND           <index>{ ACT($$ = G.emit(tarvek::qzp::OP_JUMP_IF_FALSE)); }
      arithm_expression             { ACT(G.emit(tarvek::qzp::OP_AND); G.patchToHere($3)); }
  | arithm_expression EQ arithm_expression      { ACT(G.emit(tarvek::qzp::OP_EQ)); }
  | arithm_expression NEQ arithm_expression     { ACT(G.emit(tarvek::qzp::OP_NEQ)); }
  | arithm_expression IS arithm_expression      { ACT(G.emit(tarvek::qzp::OP_IS)); }
  | arithm_expression IS_NIL                    { ACT(G.emit(tarvek::qzp::OP_IS_NIL)); }
  | arithm_expression IS_INT                    { ACT(G.emit(tarvek::qzp::OP_IS_INT)); }
  | arithm_expression IS_DOUBLE                 { ACT(G.emit(tarvek::qzp::OP_IS_DOUBLE)); }
  | arithm_expression '<' arithm_expression     { ACT(G.emit(tarvek::qzp::OP_LT)); }
  | arithm_expression '>' arithm_expression     { ACT(G.emit(tarvek::qzp::OP_GT)); }
  | arithm_expression LEQ arithm_expression     { ACT(G.emit(tarvek::qzp::OP_LEQ)); }
  | arithm_expression GEQ arithm_expression     { ACT(G.emit(tarvek::qzp::OP_GEQ)); }
  | arithm_expression '+' arithm_expression     { ACT(G.emit(tarvek::qzp::OP_ADD)); }
  | arithm_expression '-' arithm_expression     { ACT(G.emit(tarvek::qzp::OP_SUB)); }
  | arithm_expression '*' arithm_expression     { ACT(G.emit(tarvek::qzp::OP_MUL)); }
  | arithm_expression '/' arithm_expression     { ACT(G.emit(tarvek::qzp::OP_DIV)); }
  | arithm_expression '%' arithm_expression     { ACT(G.emit(tarvek::qzp::OP_MOD)); }
  | arithm_expression '?'           <index>{ ACT($$ = G.beginConditional()); }
      arithm_expression ':'         <index>{ ACT($$ = G.beginConditionalElse($3)); }
      arithm_expression             { ACT(G.endConditional($6)); }
  | '+' arithm_expression %prec UNARY       { ACT(G.emit(tarvek::qzp::OP_POS)); }
  | '-' arithm_expression %prec UNARY       { ACT(G.emit(tarvek::qzp::OP_NEG)); }
  | '!' arithm_expression %prec UNARY       { ACT(G.emit(tarvek::qzp::OP_NOT)); }
  | TYPEOF arithm_expression %prec UNARY    { ACT(G.emit(tarvek::qzp::OP_TYPEOF)); }
  ;

/* The parameters of an arrow lambda are read before its body begins; the
   body's beginning depends on whether a block or an expression follows. */
lambda_expression:
    lambda_parameters arrow_block_begin block_statement         { ACT(ctx->endLambda()); }
  | lambda_parameters arrow_expression_begin arithm_expression %prec ARROW
                                    { ACT(G.emit(tarvek::qzp::OP_RETURN); G.closeScope(); ctx->endLambda()); }
  | FUNCTION '(' function_identifier_list ')'   { ACT(ctx->beginFunctionLambda()); }
      block_statement                           { ACT(ctx->endLambda()); }
  | FUNCTION '(' ')'                            { ACT(ctx->beginFunctionLambda()); }
      block_statement                           { ACT(ctx->endLambda()); }
  ;

lambda_parameters:
    NAME ARROW                                  { ACT(ctx->addParameterName($1)); }
  | '(' function_identifier_list ')' ARROW
  | '(' ')' ARROW
  ;

arrow_block_begin:
    %empty      { ACT(ctx->beginLambda(false)); }
  ;

arrow_expression_begin:
    %empty      { ACT(ctx->beginLambda(true)); }
  ;

function_call:
    primary_expression '(' call_begin ')'       { ACT(G.finishCall()); }
  | primary_expression '(' call_begin function_argument_list ')'    { ACT(G.finishCall()); }
  | primary_expression variadic_begin variadic_compositor_list '(' function_variadic_list ')'
                                                { ACT(G.finishVariadicCall()); }
  ;

call_begin:
    %empty      { ACT(G.prepareCall()); }
  ;

variadic_begin:
    %empty      { ACT(G.prepareVariadicCall()); }
  ;

function_argument_list:
    expression                              { ACT(G.countArgument()); }
  | function_argument_list ',' expression   { ACT(G.countArgument()); }
  ;

variadic_compositor_list:
    '[' filter_iterator ']'
  | variadic_compositor_list '[' filter_iterator ']'
  ;

function_variadic_list:
    expression                              { ACT(G.emit(tarvek::qzp::OP_PUSH_VARIADIC)); }
  | function_variadic_list ',' expression   { ACT(G.emit(tarvek::qzp::OP_PUSH_VARIADIC)); }
  ;

filter_iterator:
    NAME IN expression ':'                  { ACT(G.openIteration($1)); }
      expression                            { ACT(G.addIterationCondition()); }
  | NAME ',' NAME IN expression ':'         { ACT(G.openPairIteration($1, $3)); }
      expression                            { ACT(G.addIterationCondition()); }
  | NAME IN expression                      { ACT(G.openIteration($1)); }
  | NAME ',' NAME IN expression             { ACT(G.openPairIteration($1, $3)); }
  ;

%%

namespace {

// The parser's code of each lexer token (QzpToken), by token number.
constexpr int kParserToken[tarvek::qzp::kTokenCount] = {
    0, TOK_END, TOK_NAME, TOK_INTEGER, TOK_DOUBLE, TOK_STRING,
    TOK_USE, TOK_MINIMIZE, TOK_MAXIMIZE, TOK_CONSTRAINT, TOK_TRUE, TOK_FALSE, TOK_NAN, TOK_INF, TOK_NIL,
    TOK_FOR, TOK_BREAK, TOK_CONTINUE, TOK_IN, TOK_IF, TOK_ELSE, TOK_FUNCTION, TOK_RETURN, TOK_LOCAL, TOK_DO,
    TOK_WHILE, TOK_TRY, TOK_CATCH, TOK_THROW, TOK_TYPEOF,
    TOK_ARROW, TOK_LEFT_ARROW, TOK_AND, TOK_OR, TOK_LEQ, TOK_GEQ, TOK_EQ, TOK_NEQ, TOK_RANGE,
    TOK_ADD_ASSIGN, TOK_SUB_ASSIGN, TOK_MUL_ASSIGN, TOK_DIV_ASSIGN, TOK_MOD_ASSIGN,
    TOK_IS, TOK_IS_NIL, TOK_IS_INT, TOK_IS_DOUBLE,
    '=', '?', ':', '<', '>', '-', '+', '*', '/', '%', '!', '[', ']', '.', '(', ')', '{', '}', ',', ';'};

}  // namespace

static int qzplex(QZPSTYPE* value, ParseContext* ctx) {
    tarvek::qzp::TokenValue v;
    int token = 0;
    if (!ctx->run([&] { token = ctx->lexer().nextToken(v); })) return TOK_LEXICAL_ERROR;
    switch (token) {
        case tarvek::qzp::kTokenName:
        case tarvek::qzp::kTokenString:
            value->name = v.text;
            break;
        case tarvek::qzp::kTokenInteger:
            value->integer = v.integer;
            break;
        case tarvek::qzp::kTokenDouble:
            value->real = v.real;
            break;
        default:
            break;
    }
    return kParserToken[token];
}

static void qzperror(ParseContext* ctx, const char* message) {
    // Bison's text when its stack is full, which only nesting fills.
    if (std::strcmp(message, "memory exhausted") == 0) {
        ctx->parserError("Nesting too deep: parentheses, blocks, loops, conditions and operators nest at most a few "
                         "thousand levels deep");
        return;
    }
    ctx->parserError(message);
}

int tarvek::qzp::runQzpParser(ParseContext& context) { return qzpparse(&context); }
