// Helpers shared by the tests: standard output capture and compact tree text.
#ifndef OCCLP_TEST_SUPPORT_H
#define OCCLP_TEST_SUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "expression_tree.h"

// Everything written to file descriptor 1 (C stdio and iostreams) while `body` runs.
inline std::string captured_stdout(const std::function<void()>& body)
{
    std::cout.flush();
    std::fflush(stdout);
    char path[] = "/tmp/occlp-stdout-XXXXXX";
    const int file = mkstemp(path);
    const int saved = dup(1);
    dup2(file, 1);
    body();
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

// One word per node: "r1", "Vx", "px", "N(0)", "+(2,3)".
inline std::string tree_text(const tree_t& tree)
{
    std::ostringstream out;
    for (std::size_t k = 0; k < tree.size(); ++k) {
        const Node& n = tree[k];
        if (k) out << ' ';
        if (n.type == 'r') out << 'r' << n.valeur;
        else if (n.type == 'V' || n.type == 'p') out << n.type << n.nom;
        else if (is_unary_kind(n.type)) out << n.type << '(' << n.gauche << ')';
        else out << n.type << '(' << n.gauche << ',' << n.droite << ')';
    }
    return out.str();
}

#endif
