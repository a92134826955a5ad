/* The expression grammar. Semantic values are Nodes; for a symbol that stands
   for a subtree, `numero` is the index of the subtree's root in arbre_de_node.
   Nodes are appended as rules are reduced, so operands come before the node
   that uses them and the root of a successful parse is last. */
%{
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

/* The stack holds 200 entries and does not grow: deeper texts stop with
   "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

%}

%code requires {
#include "occlp/expression/expression_tree.h"

namespace occlp {

/* What a quiet parse found: the columns read so far (1-based, the last
   character of the latest token), the first parser error and where it was
   met, and the first character that forms no token. */
struct parse_report {
    int column = 0;
    std::string error;
    int error_column = 0;
    int stray_column = 0;
    char stray = 0;
};
void begin_scanning(const std::string& text, parse_report* quiet);
/* A number's node: its nearest double, and its enclosure when no double is it. */
void read_constant(const char* text, Node& node);
void end_scanning();
} // namespace occlp
/* A Node is not trivially copyable, so the stack must never be relocated by
   memcpy: declared this way, the generated parser never tries. */
#define OCCLP_YYSTYPE occlp::Node
#define OCCLP_YYSTYPE_IS_DECLARED 1
}

%code {
// The generated parser is private to this file: it reads the library's names.
using namespace occlp;

int occlp_yylex(Node* value);
void occlp_yyerror(const char* message);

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

int append_constant(Node node)
{
    node.type = 'r';
    if (!is_pi(node)) node.nom.clear();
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

/* Set during a quiet parse: where its problems go. */
parse_report* quiet_report = nullptr;

/* A problem that the grammar finds itself, found at `column`: noted in a
   quiet parse, printed otherwise, as a syntax error is. */
void report_problem(const std::string& message, int column)
{
    if (!quiet_report) {
        std::printf("ERREUR DE BISON: %s\n", message.c_str());
    } else if (quiet_report->error.empty()) {
        quiet_report->error = message;
        quiet_report->error_column = column;
    }
}

/* A name before "(" that names no function. A quiet parse says so; the
   printing one keeps what it always did with a variable before "(": the
   variable's node, and a syntax error. */
void unknown_function(const Node& name)
{
    if (quiet_report) {
        report_problem("unknown function " + name.nom, name.numero);
        return;
    }
    append_leaf('V', name.nom);
    occlp_yyerror("syntax error");
}

/* The functions that are no keywords: their names are read as functions
   only before "(", so that variables keep such names (a state "max"). Each
   is written in lower case, capitalised or in upper case, as keywords are. */
char function_named(const std::string& name)
{
    static const std::pair<const char*, char> functions[] = {
        {"tanh", 'H'}, {"asin", 's'}, {"acos", 'c'}, {"asinh", 'j'}, {"acosh", 'k'}, {"atanh", 'a'},
        {"abs", '|'},  {"sign", 'g'}, {"min", 'm'},  {"max", 'M'},   {"pow", 'W'},
    };
    for (const auto& [lower, kind] : functions) {
        std::string capitalised = lower, upper = lower;
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == lower || name == capitalised || name == upper) return kind;
    }
    return '\0';
}

/* The node of a function applied to its arguments (`valeur` of them, the
   first two in `gauche` and `droite`); -1 after reporting a wrong count. */
int append_call(const Node& function, char kind, const Node& arguments)
{
    const int wanted = is_binary_kind(kind) ? 2 : 1;
    const int given = static_cast<int>(arguments.valeur);
    if (given != wanted) {
        report_problem(function.nom + " takes " + std::to_string(wanted) + (wanted == 1 ? " argument" : " arguments") +
                           ", not " + std::to_string(given),
                       function.numero);
        return -1;
    }
    return append_operation(kind, arguments.gauche, wanted == 2 ? arguments.droite : -1);
}

} // namespace
}

/* The token values live in the parser's own stack frame, not in a global:
   a parse may then run at any time, even during static initialisation. */
%define api.pure full
/* Its names are the library's own, apart from any other parser in a program. */
%define api.prefix {occlp_yy}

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
    | NOMBRE                   { $$.numero = append_constant($1); }
    | exp '^' exp              { $$.numero = append_operation('P', $1.numero, $3.numero); }
    | exp '+' exp              { $$.numero = append_operation('+', $1.numero, $3.numero); }
    | exp '-' exp              { $$.numero = append_operation('-', $1.numero, $3.numero); }
    | exp '*' exp              { $$.numero = append_operation('*', $1.numero, $3.numero); }
    | exp '/' exp              { $$.numero = append_operation('/', $1.numero, $3.numero); }
    | '-' exp %prec NEG        { $$.numero = append_operation('N', $2.numero); }
    | FONCTION '(' arguments ')'
                               { $$.numero = append_call($1, $1.type, $3);
                                 if ($$.numero < 0) YYABORT; }
    /* A name before "(" that is no keyword: a function of the table, or an
       error that names it, met as soon as the "(" is read. */
    | VARIABLE '('             { $$.type = function_named($1.nom);
                                 if ($$.type == '\0') {
                                     unknown_function($1);
                                     YYABORT;
                                 } }
      arguments ')'            { $$.numero = append_call($1, $3.type, $4);
                                 if ($$.numero < 0) YYABORT; }
    | '(' exp ')'              { $$ = $2; }
    ;

/* The arguments of a function: their count in `valeur`, the first two in
   `gauche` and `droite`. */
arguments
    : exp                      { $$.gauche = $1.numero; $$.droite = -1; $$.valeur = 1; }
    | arguments ',' exp        { $$ = $1;
                                 if ($$.valeur == 1) $$.droite = $3.numero;
                                 $$.valeur += 1; }
    ;

%%

void occlp_yyerror(const char* message)
{
    if (!quiet_report) {
        std::printf("ERREUR DE BISON: %s\n", message);
    } else if (quiet_report->error.empty()) {
        quiet_report->error = message;
        quiet_report->error_column = quiet_report->column;
    }
}

namespace occlp {

void parse_into_arbre_de_node(const std::string& text)
{
    begin_scanning(text + ";", nullptr);
    occlp_yyparse();
    end_scanning();
}

std::optional<syntax_problem> parse_quietly_into_arbre_de_node(const std::string& text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
        return syntax_problem{"the expression is empty", 0};
    // The parser reads ";" as the end of the text.
    if (const auto end = text.find(';'); end != std::string::npos)
        return syntax_problem{"the character ';' is not part of any expression", static_cast<int>(end) + 1};
    parse_report report;
    {
        // The report lives here: nothing may point to it after this block,
        // even when the parse throws (memory).
        struct scanning {
            explicit scanning(parse_report* r) { quiet_report = r; }
            ~scanning()
            {
                end_scanning();
                quiet_report = nullptr;
            }
        } scope(&report);
        begin_scanning(text + ";", &report);
        occlp_yyparse();
    }
    const int length = static_cast<int>(text.size());
    if (report.stray_column != 0 && (report.error.empty() || report.stray_column <= report.error_column))
        {
        const unsigned char c = static_cast<unsigned char>(report.stray);
        char shown[32];
        std::snprintf(shown, sizeof shown, std::isprint(c) ? "the character '%c'" : "the byte 0x%02x", c);
        return syntax_problem{std::string(shown) + " is not part of any expression",
                              report.stray_column};
    }
    // The parser meets an error at the ";" that ends every text when the
    // text ends too soon.
    if (!report.error.empty())
        return report.error_column > length ? syntax_problem{"the expression ends too soon", length}
                                            : syntax_problem{report.error, report.error_column};
    return std::nullopt;
}

} // namespace occlp
