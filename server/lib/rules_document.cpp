// Reading a rules document: JSON with // and /* */ comments (as the hosted service accepts), read by
// hand so that every fault, also one inside an expression, is told with its line and column.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "rules_expr.hpp"

namespace cloud::rules {

namespace {

// Turns rules text into the tree of nodes that Rules works on, in two passes. DocumentReader first
// parses the whole text into Value records that keep the byte offset of every value, key and
// decoded string byte. TreeBuilder then walks those records, checks what may stand where and hands
// expression texts to parseExpression. Faults these two classes find go through
// DocumentReader::fail, which turns an offset into line and column, so the text must outlive both
// passes. The first fault throws, so no partial tree gets out. The remaining functions load a
// document from disk and answer which child paths are indexed.
constexpr int kMaxDocumentNesting = 64;

// A JSON value of the document, with where it starts.
struct Value {
    enum class Kind { object, array, string, boolean, null, number } kind = Kind::null;
    std::size_t offset = 0;
    std::string text;                  // a string's decoded bytes
    std::vector<std::size_t> offsets;  // for a string: document offset of each byte, then the end
    bool boolean = false;
    // Only declared here because a Member holds a Value by value; std::vector accepts the
    // incomplete type until the definition below.
    struct Member;
    std::vector<Member> members;  // an object's, in document order
    std::vector<Value> items;     // an array's
};

struct Value::Member {
    std::string key;
    std::size_t keyOffset;
    Value value;
};

// A recursive descent parser over doc_ with one cursor. pos_ never passes the end of doc_, which
// the substr calls rely on, since substr throws for a start beyond the end. Methods expect the
// cursor on the first character of what they read and leave it just after the last.
class DocumentReader {
public:
    explicit DocumentReader(std::string_view doc) : doc_(doc) {}

    Value readAll() {
        Value v = value(0);
        blanks();
        // Only blanks and comments may follow the top value, so a stray second object or closing
        // brace is refused, not ignored.
        if (pos_ < doc_.size()) fail(pos_, "unexpected text after the document");
        return v;
    }

    // Offsets count bytes and are turned into a line and column only here, once something has gone
    // wrong. Being noreturn, it lets value() end on a call to it without a return.
    [[noreturn]] void fail(std::size_t at, const std::string& message) const {
        auto [line, column] = positionOf(doc_, at);
        throw RulesError(line, column, message);
    }

private:
    void blanks() {
        // Loops because blanks and comments may alternate. A // comment stops on its line break,
        // which the next round skips as a blank.
        for (;;) {
            while (pos_ < doc_.size() &&
                   (doc_[pos_] == ' ' || doc_[pos_] == '\t' || doc_[pos_] == '\n' || doc_[pos_] == '\r'))
                ++pos_;
            if (doc_.substr(pos_, 2) == "//") {
                while (pos_ < doc_.size() && doc_[pos_] != '\n') ++pos_;
            } else if (doc_.substr(pos_, 2) == "/*") {
                std::size_t end = doc_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) fail(pos_, "the comment is not closed");
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    Value value(int depth) {
        blanks();
        if (pos_ >= doc_.size()) fail(pos_, "the document ends where a value was expected");
        Value v;
        v.offset = pos_;
        char c = doc_[pos_];
        if (c == '{' || c == '[') {
            // The top value has depth 0, so 64 containers may nest (depths 0 to 63) and the 65th
            // is refused. This bounds the recursion here and also that of TreeBuilder::node and
            // collectIndexes, which go no deeper than the document does.
            if (depth >= kMaxDocumentNesting) fail(pos_, "the document nests too deeply");
            return c == '{' ? object(depth) : array(depth);
        }
        if (c == '"') {
            v.kind = Value::Kind::string;
            string(v.text, v.offsets);
            return v;
        }
        // Matches a prefix only: for "trueish" it takes "true", and the caller then fails on
        // "ish", where it expects a comma, a closing bracket or the end.
        for (auto [word, kind, b] : {std::tuple{"true", Value::Kind::boolean, true},
                                     std::tuple{"false", Value::Kind::boolean, false},
                                     std::tuple{"null", Value::Kind::null, false}}) {
            std::string_view w(word);
            if (doc_.substr(pos_, w.size()) == w) {
                pos_ += w.size();
                v.kind = kind;
                v.boolean = b;
                return v;
            }
        }
        // The number is skipped without checking its form or keeping its value, because no place
        // in a rules document takes one. It is read as a kind of its own so that the later refusal
        // can say what was expected there.
        if (c == '-' || (c >= '0' && c <= '9')) {
            while (pos_ < doc_.size() &&
                   std::string_view("+-.eE0123456789").find(doc_[pos_]) != std::string_view::npos)
                ++pos_;
            v.kind = Value::Kind::number;
            return v;
        }
        fail(pos_, "unexpected '" + std::string(1, c) + "'");
    }

    Value object(int depth) {
        Value v;
        v.kind = Value::Kind::object;
        // Set again here because value() returns this new Value and drops the one in which it had
        // noted the offset.
        v.offset = pos_++;
        blanks();
        if (pos_ < doc_.size() && doc_[pos_] == '}') {
            ++pos_;
            return v;
        }
        for (;;) {
            // Also reached after a comma, so a trailing comma fails here: "}" is not a member
            // name.
            blanks();
            if (pos_ >= doc_.size() || doc_[pos_] != '"') fail(pos_, "expected a member name in quotes");
            std::size_t keyOffset = pos_;
            std::string key;
            std::vector<std::size_t> ignored;
            string(key, ignored);
            for (const Value::Member& m : v.members)
                if (m.key == key) fail(keyOffset, "\"" + key + "\" appears twice in one object");
            blanks();
            if (pos_ >= doc_.size() || doc_[pos_] != ':') fail(pos_, "expected ':' after a member name");
            ++pos_;
            // Braces evaluate from left to right, so the key is moved out before value() parses
            // what follows. The nested call advances pos_ past the member's value.
            v.members.push_back({std::move(key), keyOffset, value(depth + 1)});
            blanks();
            if (pos_ < doc_.size() && doc_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < doc_.size() && doc_[pos_] == '}') {
                ++pos_;
                return v;
            }
            fail(pos_, "expected ',' or '}' in an object");
        }
    }

    Value array(int depth) {
        Value v;
        v.kind = Value::Kind::array;
        v.offset = pos_++;
        blanks();
        if (pos_ < doc_.size() && doc_[pos_] == ']') {
            ++pos_;
            return v;
        }
        for (;;) {
            // An empty list has returned already, so a value must stand here, and after a comma
            // too: "[1,]" fails on the "]".
            v.items.push_back(value(depth + 1));
            blanks();
            if (pos_ < doc_.size() && doc_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < doc_.size() && doc_[pos_] == ']') {
                ++pos_;
                return v;
            }
            fail(pos_, "expected ',' or ']' in a list");
        }
    }

    // Reads without moving pos_, so the caller can look at a possible second escape before
    // deciding to consume it.
    unsigned hex4(std::size_t at) {
        if (at + 4 > doc_.size()) fail(at, "a \\u escape needs four hex digits");
        unsigned u = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            char c = doc_[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) fail(at, "a \\u escape needs four hex digits");
            u = u * 16 + static_cast<unsigned>(d);
        }
        return u;
    }

    // Expects a code point up to 0x10FFFF that is not half of a surrogate pair; the escape
    // handling below makes sure of both. For example 0xE9 becomes the two bytes C3 A9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // A string at pos_ (on its opening quote): its bytes and where each came from.
    void string(std::string& out, std::vector<std::size_t>& offsets) {
        std::size_t start = pos_++;
        for (;;) {
            if (pos_ >= doc_.size()) fail(start, "the string is not closed");
            std::size_t at = pos_;
            char c = doc_[pos_++];
            if (c == '"') break;
            // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
            // negative there and be taken for control characters. They are copied unchanged.
            if (static_cast<unsigned char>(c) < 0x20)
                fail(at, "a line break or control character inside a string");
            if (c != '\\') {
                out += c;
                offsets.push_back(at);
                continue;
            }
            if (pos_ >= doc_.size()) fail(start, "the string is not closed");
            char e = doc_[pos_++];
            std::size_t before = out.size();
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned cp = hex4(pos_);
                    pos_ += 4;
                    if (cp >= 0xD800 && cp <= 0xDBFF && doc_.substr(pos_, 2) == "\\u") {
                        unsigned low = hex4(pos_ + 2);
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            pos_ += 6;
                        }
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) fail(at, "a \\u escape of half a character");
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    fail(at, "unknown escape \\" + std::string(1, e) + " in a string");
            }
            // One escape can yield several bytes, up to four for a surrogate pair. Each gets the
            // offset of the backslash, so a fault at any of them points at the start of the
            // escape.
            offsets.insert(offsets.end(), out.size() - before, at);
        }
        offsets.push_back(pos_ - 1);  // the closing quote: where "the expression ends" points
    }

    std::string_view doc_;
    std::size_t pos_ = 0;
};

// A $ variable is named as expressions can write it: letters, digits and _, not starting with a digit.
bool variableName(std::string_view name) {
    // Refuses a key that is just "$".
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return !(name[0] >= '0' && name[0] <= '9');
}

// Builds Node objects from the parsed records, descending by node(). vars_ holds the $ variables
// bound on the way from the root to the current node, outermost first. A fault throws without
// unwinding vars_, so a builder is not to be reused after one.
class TreeBuilder {
public:
    TreeBuilder(std::string_view doc, const DocumentReader& reader) : doc_(doc), reader_(reader) {}

    std::unique_ptr<Node> node(const Value& v) {
        auto n = std::make_unique<Node>();
        for (const Value::Member& m : v.members) {
            const std::string& key = m.key;
            // The dot is reserved for rule names. An unknown one is refused, so a misspelt ".reed"
            // is reported rather than lost or taken for a child.
            if (!key.empty() && key[0] == '.') {
                if (key == ".read")
                    n->read = rule(m.value, false);
                else if (key == ".write")
                    n->write = rule(m.value, true);
                else if (key == ".validate")
                    n->validate = rule(m.value, true);
                else if (key == ".indexOn")
                    n->indexOn = indexOn(m.value);
                else
                    reader_.fail(m.keyOffset,
                                 "unknown rule \"" + key + "\" (known: .read, .write, .validate, .indexOn)");
                continue;
            }
            // Plain and $ children alike must be objects; a bare true is allowed only as the value
            // of a rule.
            if (m.value.kind != Value::Kind::object)
                reader_.fail(m.value.offset, "the rules of \"" + key + "\" must be an object");
            if (!key.empty() && key[0] == '$') {
                std::string name = key.substr(1);
                if (!variableName(name))
                    reader_.fail(m.keyOffset, "\"" + key + "\" is not a valid $ variable");
                // The reader catches only equal names, so $a beside $b gets this far. A node has
                // room for one wildcard, and a key could not tell which of two should match.
                if (n->wildcard)
                    reader_.fail(m.keyOffset,
                                 "a second $ variable beside $" + n->wildcardName + " on one level");
                // Bound only while the subtree is built: expressions in and below the $ node may
                // use the name, those of its parent and siblings may not.
                vars_.push_back(name);
                n->wildcard = node(m.value);
                vars_.pop_back();
                n->wildcardName = std::move(name);
                continue;
            }
            // The key fault is thrown again as a RulesError because only this level knows where
            // the key stands in the document.
            try {
                tree::checkKey(key);
            } catch (const BadRequest& e) {
                reader_.fail(m.keyOffset, "\"" + key + "\" cannot be a key: " + e.what());
            }
            n->children.emplace(key, node(m.value));
        }
        return n;
    }

private:
    // A read has no written value, so node() passes false for .read and true for .write and
    // .validate.
    std::unique_ptr<Rule> rule(const Value& v, bool allowNewData) {
        auto r = std::make_unique<Rule>();
        // A literal becomes an expression of one constant node, so a Rule has an expr whichever
        // way it was written.
        if (v.kind == Value::Kind::boolean) {
            r->expr = std::make_unique<Expr>();
            r->expr->kind = ExprKind::boolean;
            r->expr->boolean = v.boolean;
            return r;
        }
        if (v.kind != Value::Kind::string)
            reader_.fail(v.offset, "a rule is an expression in quotes, true or false");
        // The offsets lead from a byte of the decoded text back to the document, so a fault inside
        // an expression is placed correctly even after escapes.
        ExprSource source{doc_, v.offsets};
        r->expr = parseExpression(v.text, source, vars_, allowNewData);
        return r;
    }

    // The child paths of an .indexOn: one in quotes or a list of them. ".value" (an index of the
    // children's own values) is kept as the empty path: no query needs it, ordering by "$value"
    // only goes faster with it.
    std::vector<tree::Path> indexOn(const Value& v) const {
        // Points into v, which stays unchanged throughout. Gathering the names first lets the
        // single name and the list share the checks below; an empty list simply gives no indexes.
        std::vector<const Value*> names;
        if (v.kind == Value::Kind::string) {
            names.push_back(&v);
        } else if (v.kind == Value::Kind::array) {
            for (const Value& item : v.items) {
                if (item.kind != Value::Kind::string)
                    reader_.fail(item.offset, ".indexOn lists names in quotes");
                names.push_back(&item);
            }
        } else {
            reader_.fail(v.offset, ".indexOn is a name in quotes or a list of them");
        }
        std::vector<tree::Path> paths;
        for (const Value* name : names) {
            if (name->text == ".value") {
                paths.emplace_back();
                continue;
            }
            tree::Path path;
            try {
                path = tree::splitPath(name->text);
            } catch (const BadRequest& e) {
                reader_.fail(name->offset,
                             "\"" + name->text + "\" in .indexOn is not a child path: " + e.what());
            }
            // The empty path is reserved for ".value", so no other name may produce it.
            if (path.empty()) reader_.fail(name->offset, ".indexOn names an empty child path");
            paths.push_back(std::move(path));
        }
        return paths;
    }

    std::string_view doc_;
    const DocumentReader& reader_;
    std::vector<std::string> vars_;
};

}  // namespace

// The checks run from the outside in: first the top object, then its member names, then the value
// of "rules". An empty object therefore fails for the missing member.
Rules Rules::parse(std::string_view document) {
    DocumentReader reader(document);
    Value top = reader.readAll();
    if (top.kind != Value::Kind::object)
        reader.fail(top.offset, "a rules document is an object: {\"rules\": {...}}");
    // Points into top, which must stay alive until the tree is built.
    const Value* rules = nullptr;
    for (const Value::Member& m : top.members) {
        if (m.key != "rules")
            reader.fail(m.keyOffset, "unknown member \"" + m.key + "\": only \"rules\" belongs here");
        rules = &m.value;
    }
    if (!rules) reader.fail(top.offset, "the document has no \"rules\" member");
    if (rules->kind != Value::Kind::object) reader.fail(rules->offset, "\"rules\" must be an object");
    Rules out;
    out.root_ = TreeBuilder(document, reader).node(*rules);
    return out;
}

namespace {

// Shares one path for the whole walk: each key is pushed before descending and popped afterwards,
// so at is unchanged on return. An .indexOn of "score" under games/$id gives the location
// {"games", "$"} with the child {"score"}. The "$" cannot be confused with a child's name, since
// node() treats keys starting with $ as variables.
void collectIndexes(const Node& n, tree::Path& at, std::vector<std::pair<tree::Path, tree::Path>>& out) {
    for (const tree::Path& child : n.indexOn) out.emplace_back(at, child);
    for (const auto& [key, c] : n.children) {
        at.push_back(key);
        collectIndexes(*c, at, out);
        at.pop_back();
    }
    if (n.wildcard) {
        at.push_back("$");
        collectIndexes(*n.wildcard, at, out);
        at.pop_back();
    }
}

}  // namespace

bool Rules::indexed(const tree::Path& path, const tree::Path& child) const {
    const Node* n = root_.get();
    for (const std::string& key : path) {
        // match demands this output; which kind of child matched makes no difference here.
        bool bound;
        if (!(n = n->match(key, bound))) return false;
    }
    return std::find(n->indexOn.begin(), n->indexOn.end(), child) != n->indexOn.end();
}

std::vector<std::pair<tree::Path, tree::Path>> Rules::indexes() const {
    std::vector<std::pair<tree::Path, tree::Path>> out;
    tree::Path at;
    if (root_) collectIndexes(*root_, at, out);
    // Sorting makes the result independent of the order in the document and puts equal pairs side
    // by side, as unique needs. Equal pairs arise when one .indexOn lists the same path twice.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Rules Rules::load(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as they are on disk, without translating line ends.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("file " + file.string() + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    try {
        return parse(text.str());
    } catch (const RulesError& e) {
        // Built from message() rather than what(), which already starts with the line and column
        // and would repeat them. Other exceptions pass through unchanged.
        throw RulesError(e.line(), e.column(), e.message(), file.string());
    }
}

}  // namespace cloud::rules
