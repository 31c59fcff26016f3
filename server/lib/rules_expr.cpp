// The rule expression language: a small JavaScript-like subset, parsed by recursive descent.

#include "rules_expr.hpp"

#include <charconv>
#include <set>

namespace cloud::rules {

namespace {

// Turns the text of one rule expression into a tree of Expr nodes, or throws RulesError with the
// line and column in the enclosing document. parseExpression() runs a short-lived Parser whose
// methods form a precedence ladder: ternary() calls logicalOr(), and so on down to primary(), with
// each level combining the results of the tighter one. They share a single read position, pos_,
// and report problems through fail(), which maps that position back to the document. Names,
// methods and path variables are checked while parsing, so a misspelling is refused before a tree
// exists.
constexpr int kMaxNesting = 100;    // parentheses, unary operators and calls inside one another
// Separate from kMaxNesting because the loops for binary operators and for dots do not recurse:
// each further operator in a && b && c ... adds a level to the tree while depth_ stays the same.
constexpr int kMaxTreeDepth = 200;  // levels of the parsed expression, so judging it stays shallow

// Names after a dot: the properties and the methods the evaluator knows.
const std::set<std::string, std::less<>> kProperties = {"uid", "provider", "length"};
// postfix() refuses a call to a name that is not listed here, so a new method has to be added
// before a rule can use it. Argument counts are not checked during parsing.
const std::set<std::string, std::less<>> kMethods = {
    "val",      "child",     "parent",     "exists",   "hasChild", "hasChildren", "isString",
    "isNumber", "isBoolean", "beginsWith", "endsWith", "contains", "toLowerCase", "toUpperCase"};

// ASCII only: a byte of a multi-byte UTF-8 character is not part of a name and ends up reported as
// unexpected.
bool identStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool identChar(char c) {
    return identStart(c) || (c >= '0' && c <= '9');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

class Parser {
public:
    // Keeps a view and references, not copies, so the text, source and vars must outlive the
    // parser. The tree copies the strings it needs and does not point back into them.
    Parser(std::string_view text, const ExprSource& source, const std::vector<std::string>& vars,
           bool allowNewData)
        : text_(text), source_(source), vars_(vars), allowNewData_(allowNewData) {}

    ExprPtr parseAll() {
        skipBlanks();
        if (pos_ == text_.size()) fail(pos_, "the rule expression is empty");
        ExprPtr e = ternary();
        skipBlanks();
        // ternary() stops at the first thing it cannot use, so leftovers must be refused here;
        // otherwise "a b" would be accepted as just a.
        if (pos_ != text_.size()) fail(pos_, "unexpected '" + std::string(1, text_[pos_]) + "'");
        return e;
    }

private:
    [[noreturn]] void fail(std::size_t at, const std::string& message) const {
        // offsets gives the document offset for each position in the text. An error at the end of
        // the text can lie one past the table, so the index is clamped to the last entry; an empty
        // table falls back to offset 0.
        std::size_t offset =
            source_.offsets.empty() ? 0 : source_.offsets[std::min(at, source_.offsets.size() - 1)];
        auto [line, column] = positionOf(source_.document, offset);
        throw RulesError(line, column, message);
    }

    void skipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Takes op when it comes next (and, for one of "=" "!" "<" ">" "&" "|", is not the start of a
    // longer operator that was not asked for).
    bool take(std::string_view op) {
        // Blanks are skipped even when op does not match, so after a failed take() pos_ stands on
        // the next token, where an error message should point.
        skipBlanks();
        if (text_.substr(pos_, op.size()) != op) return false;
        char after = pos_ + op.size() < text_.size() ? text_[pos_ + op.size()] : '\0';
        // Leaves "<=" whole when only "<" was asked for, and "!=" whole when unary() asks for "!".
        if ((op == "<" || op == ">" || op == "!") && after == '=') return false;
        if ((op == "==" || op == "!=") && after == '=') return false;
        pos_ += op.size();
        return true;
    }

    void expect(std::string_view op, std::string_view what) {
        if (!take(op)) fail(pos_, "expected " + std::string(what));
    }

    // Scope guard for recursion: ternary() and unary() each hold one while they run, so a pair of
    // parentheses costs two levels. The outermost expression uses 2, thus 49 nested pairs reach
    // exactly 100 and the 50th is refused. This bounds the parser's use of the call stack.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser, std::size_t at) : p(parser) {
            if (++p.depth_ > kMaxNesting) p.fail(at, "the expression nests too deeply");
        }
        ~Depth() { --p.depth_; }
    };

    static ExprPtr node(ExprKind kind, std::string text = {}) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->text = std::move(text);
        return e;
    }

    // The left operand becomes args[0] and the right one args[1]; the order matters for operators
    // such as - and <.
    ExprPtr binary(std::string op, ExprPtr a, ExprPtr b) {
        ExprPtr e = node(ExprKind::binary, std::move(op));
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return finish(std::move(e));
    }

    // Sets the depth of a node made of its arguments; refuses an expression too deep to judge.
    ExprPtr finish(ExprPtr e) {
        // Needs all arguments in place, since the depth is one more than that of the deepest
        // argument. Nodes without arguments keep their initial depth.
        for (const ExprPtr& a : e->args) e->depth = std::max(e->depth, a->depth + 1);
        if (e->depth > kMaxTreeDepth) fail(pos_, "the expression is too long or nests too deeply");
        return e;
    }

    // Both branches recurse into ternary(), so a ? b : c ? d : e groups as a ? b : (c ? d : e).
    // The condition comes from logicalOr(), so a choice used as a condition needs parentheses.
    ExprPtr ternary() {
        Depth d(*this, pos_);
        ExprPtr condition = logicalOr();
        if (!take("?")) return condition;
        ExprPtr e = node(ExprKind::ternary);
        e->args.push_back(std::move(condition));
        e->args.push_back(ternary());
        expect(":", "':' of a ? : choice");
        e->args.push_back(ternary());
        return finish(std::move(e));
    }

    // Looping rather than recursing groups to the left: a || b || c becomes (a || b) || c. The
    // other binary levels below work the same way.
    ExprPtr logicalOr() {
        ExprPtr e = logicalAnd();
        while (take("||")) e = binary("||", std::move(e), logicalAnd());
        return e;
    }

    ExprPtr logicalAnd() {
        ExprPtr e = equality();
        while (take("&&")) e = binary("&&", std::move(e), equality());
        return e;
    }

    ExprPtr equality() {
        ExprPtr e = relational();
        for (;;) {
            // === and !== mean the same as == and != here, as in the hosted rules.
            if (take("===") || take("=="))
                e = binary("==", std::move(e), relational());
            else if (take("!==") || take("!="))
                e = binary("!=", std::move(e), relational());
            else
                return e;
        }
    }

    ExprPtr relational() {
        ExprPtr e = additive();
        for (;;) {
            std::string op;
            // The two-character operators come first. The op.empty() test stops after one match;
            // without it, "a <> b" would have both signs swallowed and be read as a > b.
            for (const char* o : {"<=", ">=", "<", ">"})
                if (op.empty() && take(o)) op = o;
            if (op.empty()) return e;
            e = binary(op, std::move(e), additive());
        }
    }

    ExprPtr additive() {
        ExprPtr e = multiplicative();
        for (;;) {
            if (take("+"))
                e = binary("+", std::move(e), multiplicative());
            else if (take("-"))
                e = binary("-", std::move(e), multiplicative());
            else
                return e;
        }
    }

    ExprPtr multiplicative() {
        ExprPtr e = unary();
        for (;;) {
            std::string op;
            for (const char* o : {"*", "/", "%"})
                if (op.empty() && take(o)) op = o;
            if (op.empty()) return e;
            e = binary(op, std::move(e), unary());
        }
    }

    // Binds looser than a dot and tighter than any binary operator: !a.b negates a.b, while !a ==
    // b compares !a with b. Negative numbers are built here too, as a unary node around a positive
    // literal.
    ExprPtr unary() {
        Depth d(*this, pos_);
        for (const char* op : {"!", "-"}) {
            if (take(op)) {
                ExprPtr e = node(ExprKind::unary, op);
                e->args.push_back(unary());
                return finish(std::move(e));
            }
        }
        return postfix();
    }

    // Each pass wraps what was read so far, so a.b().c nests with the last step outermost. The
    // receiver is args[0] of the new node, and the arguments of a call follow from args[1].
    ExprPtr postfix() {
        ExprPtr e = primary();
        for (;;) {
            skipBlanks();
            if (!take(".")) return e;
            skipBlanks();
            std::size_t at = pos_;
            std::string name = identifier();
            if (name.empty()) fail(at, "expected a property or method name after '.'");
            skipBlanks();
            if (pos_ < text_.size() && text_[pos_] == '(') {
                if (!kMethods.count(name)) fail(at, "unknown method " + name + "()");
                ++pos_;
                ExprPtr call = node(ExprKind::call, name);
                call->args.push_back(std::move(e));
                if (!take(")")) {
                    Depth d(*this, pos_);
                    // An argument must follow each comma, so a trailing comma as in f(a,) fails in
                    // primary() at the closing parenthesis.
                    do call->args.push_back(ternary());
                    while (take(","));
                    expect(")", "')' closing the arguments of " + name + "()");
                }
                e = finish(std::move(call));
            } else {
                if (!kProperties.count(name))
                    fail(at, kMethods.count(name) ? name + " is a method: write " + name + "()"
                                                  : "unknown property " + name);
                ExprPtr prop = node(ExprKind::property, name);
                prop->args.push_back(std::move(e));
                e = finish(std::move(prop));
            }
        }
    }

    // Returns an empty string and leaves pos_ alone when no name starts here; callers must test
    // for that.
    std::string identifier() {
        std::size_t start = pos_;
        if (pos_ < text_.size() && identStart(text_[pos_]))
            while (pos_ < text_.size() && identChar(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    ExprPtr primary() {
        skipBlanks();
        std::size_t at = pos_;
        if (pos_ == text_.size()) fail(at, "the expression ends where a value was expected");
        char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            ExprPtr e = ternary();
            expect(")", "')'");
            // Parentheses leave no node of their own; the grouping survives only in the shape of
            // the tree.
            return e;
        }
        if (c == '[') {
            ++pos_;
            ExprPtr e = node(ExprKind::array);
            if (!take("]")) {
                Depth d(*this, at);
                do e->args.push_back(ternary());
                while (take(","));
                expect("]", "']' closing the list");
            }
            return finish(std::move(e));
        }
        if (c == '\'' || c == '"') return stringLiteral();
        if (digit(c) || (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1])))
            return numberLiteral();
        if (c == '$') {
            ++pos_;
            // No blanks are skipped after '$', so "$ id" is refused. vars_ holds the names without
            // the '$'.
            std::string name = identifier();
            if (name.empty()) fail(at, "expected a variable name after '$'");
            // Searches from the back so that the last of two equal names wins: with vars {a, b,
            // a}, $a gets index 2.
            for (std::size_t i = vars_.size(); i-- > 0;) {
                if (vars_[i] == name) {
                    ExprPtr e = node(ExprKind::variable, name);
                    // An index into vars, so whoever supplies the values must keep the same order.
                    e->variable = i;
                    return e;
                }
            }
            fail(at, "$" + name + " is not a path variable of this rule");
        }
        // The whole name is read before it is compared, so "nullable" is an unknown name and not
        // null followed by leftovers.
        std::string name = identifier();
        if (name.empty()) fail(at, "unexpected '" + std::string(1, c) + "'");
        if (name == "true" || name == "false") {
            ExprPtr e = node(ExprKind::boolean);
            e->boolean = name == "true";
            return e;
        }
        if (name == "null") return node(ExprKind::null);
        if (name == "auth") return node(ExprKind::auth);
        if (name == "data") return node(ExprKind::data);
        if (name == "root") return node(ExprKind::root);
        if (name == "now") return node(ExprKind::now);
        if (name == "newData") {
            if (!allowNewData_) fail(at, "newData is only known in .write and .validate rules");
            return node(ExprKind::newData);
        }
        fail(at, "unknown name " + name);
    }

    // Either quote may open the string and only the same one closes it; the other kind is ordinary
    // text inside, and so is a raw line break. An unclosed string is reported at its opening
    // quote.
    ExprPtr stringLiteral() {
        std::size_t at = pos_;
        char quote = text_[pos_++];
        std::string value;
        for (;;) {
            if (pos_ >= text_.size()) fail(at, "the string is not closed");
            char c = text_[pos_++];
            if (c == quote) break;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (pos_ >= text_.size()) fail(at, "the string is not closed");
            char e = text_[pos_++];
            switch (e) {
                case 'n':
                    value += '\n';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '\\':
                case '\'':
                case '"':
                case '/':
                    value += e;
                    break;
                default:
                    // pos_ is already past the escaped character, so two back is the backslash.
                    fail(pos_ - 2, "unknown escape \\" + std::string(1, e) + " in a string");
            }
        }
        ExprPtr e = node(ExprKind::string, std::move(value));
        return e;
    }

    // Scans loosely and leaves the judgement to from_chars: "1.2.3" is taken whole, but the
    // conversion stops after "1.2", and the mismatch with the end refuses it. "1e" fails the same
    // way.
    ExprPtr numberLiteral() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && (digit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
        }
        ExprPtr e = node(ExprKind::number);
        std::string_view digits = text_.substr(start, pos_ - start);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), e->number);
        if (ec != std::errc() || end != digits.data() + digits.size())
            fail(start, "\"" + std::string(digits) + "\" is not a number");
        // Catches "5px", and also "5.length", where the dot was already taken as part of the
        // number.
        if (pos_ < text_.size() && identChar(text_[pos_])) fail(pos_, "a number runs into a name");
        return e;
    }

    std::string_view text_;
    const ExprSource& source_;
    const std::vector<std::string>& vars_;
    bool allowNewData_;
    // Must not exceed text_.size(), because substr() in take() throws beyond that.
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

// Both results count from 1, and columns count characters rather than bytes. For "éx" with offset
// 2, the lead byte of é moves the column to 2 and its continuation byte adds nothing, so x is at
// 1:2.
std::pair<int, int> positionOf(std::string_view document, std::size_t offset) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < document.size(); ++i) {
        auto c = static_cast<unsigned char>(document[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {  // a continuation byte is part of the character before
            ++column;
        }
    }
    return {line, column};
}

// what() reads "file:3:7: message", or "3:7: message" when no file is given, while message_ keeps
// the bare text without the position.
RulesError::RulesError(int line, int column, const std::string& message, const std::string& file)
    : std::runtime_error((file.empty() ? "" : file + ":") + std::to_string(line) + ":" +
                         std::to_string(column) + ": " + message),
      line_(line),
      column_(column),
      message_(message) {}

ExprPtr parseExpression(std::string_view text, const ExprSource& source, const std::vector<std::string>& vars,
                        bool allowNewData) {
    return Parser(text, source, vars, allowNewData).parseAll();
}

}  // namespace cloud::rules
