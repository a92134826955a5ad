/* The expression grammar. Semantic values are Nodes; for a symbol that stands
   for a subtree, `numero` is the index of the subtree's root in arbre_de_node.
   Nodes are appended as rules are reduced, so operands come before the node
   that uses them and the root of a successful parse is last. */
%{
#include <cstdio>
#include <string>
#include <utility>

/* The stack holds 200 entries and does not grow: deeper texts stop with
   "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

%}

%code requires {
#include "expression_tree.h"
/* A Node is not trivially copyable, so the stack must never be relocated by
   memcpy: declared this way, the generated parser never tries. */
#define YYSTYPE Node
#define YYSTYPE_IS_DECLARED 1
}

%code {
int yylex(Node* value);
void yyerror(const char* message);

namespace {

int append(Node node)
{
    node.numero = static_cast<int>(arbre_de_node.size());
    arbre_de_node.push_back(std::move(node));
    return arbre_de_node.back().numero;
}

int append_operation(char type, int gauche, int droite = -1)
{
    Node node;
    node.type = type;
    node.gauche = gauche;
    node.droite = droite;
    return append(std::move(node));
}

int append_leaf(char type, const std::string& nom, double valeur = 0.0)
{
    Node node;
    node.type = type;
    node.nom = nom;
    node.valeur = valeur;
    return append(std::move(node));
}

} // namespace
}

/* The token values live in the parser's own stack frame, not in a global:
   a parse may then run at any time, even during static initialisation. */
%define api.pure full

%token FONCTION VARIABLE NOMBRE PARTIAL

%left '+' '-'
%left '*' '/'
%left '^'
%left NEG

%%

ligne
    : %empty
    | exp ';'
    | operateur ';'
    ;

operateur
    : exp '*' operateur        { $$.numero = append_operation('*', $1.numero, $3.numero); }
    | operateur '+' operateur  { $$.numero = append_operation('+', $1.numero, $3.numero); }
    | PARTIAL '_' VARIABLE     { $$.numero = append_leaf('p', $3.nom); }
    ;

exp
    : VARIABLE                 { $$.numero = append_leaf('V', $1.nom); }
    | NOMBRE                   { $$.numero = append_leaf('r', "", $1.valeur); }
    | exp '^' exp              { $$.numero = append_operation('P', $1.numero, $3.numero); }
    | exp '+' exp              { $$.numero = append_operation('+', $1.numero, $3.numero); }
    | exp '-' exp              { $$.numero = append_operation('-', $1.numero, $3.numero); }
    | exp '*' exp              { $$.numero = append_operation('*', $1.numero, $3.numero); }
    | exp '/' exp              { $$.numero = append_operation('/', $1.numero, $3.numero); }
    | '-' exp %prec NEG        { $$.numero = append_operation('N', $2.numero); }
    | FONCTION '(' exp ')'     { $$.numero = append_operation($1.type, $3.numero); }
    | '(' exp ')'              { $$ = $2; }
    ;

%%

void yyerror(const char* message) { std::printf("ERREUR DE BISON: %s\n", message); }

// The scanner's input: the text, from memory, until end_scanning.
void begin_scanning(const std::string& text);
void end_scanning();

void parse_into_arbre_de_node(const std::string& text)
{
    begin_scanning(text + ";");
    yyparse();
    end_scanning();
}
