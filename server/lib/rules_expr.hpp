#pragma once
// Inside the rules: the parsed form of rule expressions and of the rules tree (internal to the
// server library; see rules.hpp for the semantics).

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules.hpp"

namespace cloud::rules {

enum class ExprKind {
    null,
    boolean,
    number,
    string,
    array,     // [a, b, ...]: args
    auth,      // the caller
    data,      // the node before the request
    newData,   // the node after the write
    root,      // the root before the request
    now,       // milliseconds since 1970
    variable,  // $name: index into the bound path keys
    property,  // args[0].name
    call,      // args[0].name(args[1..])
    unary,     // op args[0]
    binary,    // args[0] op args[1]
    ternary,   // args[0] ? args[1] : args[2]
};

struct Expr {
    ExprKind kind = ExprKind::null;
    std::string text;  // string literal, operator, property or method name
    double number = 0;
    bool boolean = false;
    std::size_t variable = 0;
    int depth = 1;  // levels of this expression, itself included
    std::vector<std::unique_ptr<Expr>> args;
};

using ExprPtr = std::unique_ptr<Expr>;

// A rule: true/false or an expression.
struct Rule {
    ExprPtr expr;  // never null
};

struct Node {
    std::unique_ptr<Rule> read, write, validate;  // null when the node has none
    std::vector<tree::Path> indexOn;              // child paths the children here are indexed by
    std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
    std::unique_ptr<Node> wildcard;  // the $name child, if any
    std::string wildcardName;        // without the $

    // The child rule node for key, exact names before the wildcard; null when none matches.
    const Node* match(std::string_view key, bool& bound) const;
};

// Where an expression's characters came from, for error positions: the document offset of each
// byte of the decoded expression text, plus one past the end.
struct ExprSource {
    std::string_view document;
    std::vector<std::size_t> offsets;
};

// Parses one rule expression. vars are the $ names bound at the rule's node, outermost first; a
// name bound twice means the innermost. allowNewData is false for .read. Throws RulesError.
ExprPtr parseExpression(std::string_view text, const ExprSource& source, const std::vector<std::string>& vars,
                        bool allowNewData);

// Whether a is b or lies above it.
inline bool isPrefix(const tree::Path& a, const tree::Path& b) {
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

double nowMs();  // the clock's time, milliseconds since 1970

// Line and column (1-based, columns in characters) of a document offset.
std::pair<int, int> positionOf(std::string_view document, std::size_t offset);

}  // namespace cloud::rules
