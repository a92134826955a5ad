/*
 * Checks how an expression tree is drawn as a Graphviz graph and as a LaTeX document. The fixture
 * makes one scratch file per test; its helpers have the expression write there and read the text
 * back, and the tests compare it with exact strings or count its lines. Other tests cover the
 * statement of a single node, very deep trees, cyclic trees, and paths that cannot be opened.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "occlp/expression/expression.h"
#include "test_support.h"

using namespace occlp;

namespace {

// Each drawing is written to a scratch file and read back.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkstemp overwrites the six X's in place, so the template must be a writable array. It
        // also creates and opens the file.
        char path[] = "/tmp/occlp-drawing-XXXXXX";
        const int file = mkstemp(path);
        // Only the name is needed: the drawing methods take the path, and a descriptor left open
        // would leak with each test.
        close(file);
        path_ = path;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    std::string dot(const expression& e) const
    {
        // Each drawing has to replace the previous one, because a test calls this repeatedly on
        // one path and compares the whole text.
        e.ToDot(path_);
        return text();
    }
    std::string latex(const expression& e) const
    {
        e.ToLatex(path_);
        return text();
    }
    std::string text() const
    {
        std::ifstream in(path_);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::string path_;
};

TEST_F(Drawing, DotGraphs)
{
    // Node statements come first, in slot order, then the edges from the root downwards. In
    // cos(x)*2 below, both edges of the product, 3 -- 1 and 3 -- 2, precede the edge 1 -- 0 of its
    // cosine.
    EXPECT_EQ(dot(expression("x + u")),
              "graph G {\n0 [label=\"x\"] ; \n1 [label=\"u\"] ; \n2 [label=\"+\"] ; \n2 -- 0;\n2 -- 1;\n}\n");
    EXPECT_EQ(dot(expression("x/y")),
              "graph G {\n0 [label=\"x\"] ; \n1 [label=\"y\"] ; \n2 [label=\"/\"] ; \n2 -- 0;\n2 -- 1;\n}\n");
    // The exponent is drawn but not joined to the power.
    EXPECT_EQ(dot(expression("x^2")),
              "graph G {\n0 [label=\"x\"] ; \n1 [label=\"2\"] ; \n2 [label=\"power\"] ; \n2 -- 0;\n}\n");
    EXPECT_EQ(dot(expression("cos(x)*2")), "graph G {\n0 [label=\"x\"] ; \n1 [label=\"cos\"] ; \n2 [label=\"2\"] ; \n"
                                           "3 [label=\"*\"] ; \n3 -- 1;\n3 -- 2;\n1 -- 0;\n}\n");
    // Simplified to x: the root slot holds a copy of node 0, numbered so.
    EXPECT_EQ(dot(expression("x") * expression("1")),
              "graph G {\n0 [label=\"x\"] ; \n1 [label=\"1\"] ; \n0 [label=\"x\"] ; \n}\n");
    // An operator symbol has no statement; its edge still names it.
    EXPECT_EQ(dot(expression("2*partial_x")),
              "graph G {\n0 [label=\"2\"] ; \n2 [label=\"*\"] ; \n2 -- 0;\n2 -- 1;\n}\n");
}

TEST_F(Drawing, NodeStatements)
{
    // Letter k pairs with label k, so both lists must grow together. Subtraction and the sign
    // change N share the label -.
    const char* const kinds = "+-*/CShiTAELR2NP";
    const char* const labels[] = {"+",   "-",      "*",   "/",  "cos",  "sin", "cosh", "sinh",
                                  "tan", "arctan", "exp", "ln", "sqrt", "sqr", "-",    "power"};
    for (int k = 0; kinds[k]; ++k) {
        Node node;
        node.type = kinds[k];
        node.numero = 7;
        EXPECT_EQ(node.ToDot(), std::string("7 [label=\"") + labels[k] + "\"] ; \n");
    }
    Node constant;
    constant.type = 'r';
    constant.valeur = 0.1234567;
    EXPECT_EQ(constant.ToDot(), "0 [label=\"0.123457\"] ; \n");
}

TEST_F(Drawing, LatexDocument)
{
    const std::string document = latex(expression("x + u"));
    const std::string preamble = " \\documentclass[a4paper,11pt]{article}  \\usepackage[T1]{fontenc} "
                                 "\\usepackage[latin1]{inputenc} \\usepackage{theorem} \\usepackage{amsfonts} "
                                 "\\usepackage{pst-all} \\begin{document} "
                                 "\\psset{levelsep=20pt,nodesep=2pt,linecolor=green}\n";
    // The table has one row per node: number, type, left and right operand, name, constant. An
    // absent operand is -1, so x reads 0&V&-1&-1&x&.
    EXPECT_EQ(document, preamble + "\\[x + u\\]\n"
                                   " \\pstree{\\Tr{ + }} { \n \\pstree{\\Tr{ x}} { \n}\n \\pstree{\\Tr{ u}} { \n}\n}\n"
                                   " \\\\ \n \\begin{tabular}{|l|l|l|l|l|l|}\n \\hline\n"
                                   "0&V&-1&-1&x&\\\\ \\hline\n1&V&-1&-1&u&\\\\ \\hline\n2&+&0&1&&\\\\ \\hline\n"
                                   " \\end{tabular} \\end{document}\n");
    const std::string functions = latex(expression("sqrt(x)^2.5*ln(y)*partial_y"));
    for (const char* opening :
         {" \\pstree{\\Tr{ $(.)^{(.)}$ }} { \n", " \\pstree{\\Tr{ $\\sqrt{(.})$ }} { \n",
          " \\pstree{\\Tr{ $\\ln$  }} { \n", " \\pstree{\\Tr{ $\\partial_{y }$   }} { \n", " \\pstree{\\Tr{ 2.5}} { \n",
          "7&p&-1&-1&y&\\\\ \\hline\n", "2&r&-1&-1&&2.5\\\\ \\hline\n"})
        EXPECT_NE(functions.find(opening), std::string::npos) << opening;
}

// A text of 100,000 characters makes a tree 50,000 levels deep.
TEST_F(Drawing, DeepTrees)
{
    std::string text = "x";
    for (int k = 0; k < 50000; ++k) text += "+x";
    const std::string graph = dot(expression(text));
    // There are 50,001 leaves and 50,000 sums, hence 100,001 statements, two edges per sum, and
    // the opening and closing lines.
    EXPECT_EQ(std::count(graph.begin(), graph.end(), '\n'), 2 + 100001 + 100000);
    const std::string document = latex(expression(text));
    std::istringstream lines(document);
    int openings = 0;
    // rfind with start 0 can match only at the beginning of the line, so this counts one opening
    // per node.
    for (std::string line; std::getline(lines, line);) openings += line.rfind(" \\pstree{", 0) == 0;
    EXPECT_EQ(openings, 100001);
}

// A corrupted tree whose operands lead back to a node on the path: no
// drawing ends, so none is begun. A shared subtree is no cycle.
TEST_F(Drawing, TreesWithACycleAreRefused)
{
    expression looped("x*cos(y)+1");
    looped.arbre[2].gauche = 5; // cos(x*cos(...)+1): the cosine of the whole sum
    // With the scratch file gone, its absence after both throws shows that the check runs before
    // the file is opened.
    std::remove(path_.c_str());
    EXPECT_THROW(looped.ToDot(path_), std::invalid_argument);
    EXPECT_THROW(looped.ToLatex(path_), std::invalid_argument);
    EXPECT_FALSE(std::ifstream(path_).good());
    expression self("x");
    // The smallest cycle: a sign change whose operand is itself.
    self.arbre[0].type = 'N';
    self.arbre[0].gauche = 0;
    EXPECT_THROW(self.ToDot(path_), std::invalid_argument);

    expression shared("x/y");
    shared.arbre[1] = shared.arbre[0]; // both operands are node 0
    shared.arbre[2].droite = 0;
    EXPECT_EQ(dot(shared),
              "graph G {\n0 [label=\"x\"] ; \n0 [label=\"x\"] ; \n2 [label=\"/\"] ; \n2 -- 0;\n2 -- 0;\n}\n");
}

TEST_F(Drawing, AFileThatCannotBeOpenedIsNamed)
{
    // The directory does not exist, so opening fails. Neither call throws, and the second message
    // shows that the first call returned normally.
    const std::string errors = captured_stderr([] {
        expression("x").ToDot("no/such/dir/x.dot");
        expression("x").ToLatex("no/such/dir/x.tex");
    });
    EXPECT_EQ(errors, "occlp: cannot write \"no/such/dir/x.dot\"\nocclp: cannot write \"no/such/dir/x.tex\"\n");
}

} // namespace
