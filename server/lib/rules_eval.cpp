// Judging requests: the tree before and after a write as the rules see it, the expression
// evaluator, and the walks of .read, .write and .validate along the rules tree.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <set>

#include "rules_expr.hpp"

namespace cloud::rules {

using nlohmann::json;

const Node* Node::match(std::string_view key, bool& bound) const {
    auto it = children.find(key);
    bound = false;
    if (it != children.end()) return it->second.get();
    bound = wildcard != nullptr;
    return wildcard.get();
}

namespace {

// An expression that cannot be evaluated; its rule counts as false.
struct EvalError {};

const json* descend(const json* v, tree::Path::const_iterator from, tree::Path::const_iterator to) {
    for (auto it = from; it != to && v; ++it) {
        if (!v->is_object()) return nullptr;
        auto found = v->find(*it);
        v = found == v->end() ? nullptr : &*found;
    }
    return v && !v->is_null() ? v : nullptr;
}

// Sets value at the relative path [from, to) below node, as the store would: null removes, a
// primitive in the way gives way to an object, objects left empty disappear. False when node is
// left empty.
bool place(json& node, tree::Path::const_iterator from, tree::Path::const_iterator to, const json& value) {
    if (from == to) {
        node = value;
        return !node.is_null();
    }
    if (!node.is_object()) {
        if (value.is_null()) return !node.is_null();  // nothing below a primitive to remove
        node = json::object();
    }
    json& child = node[*from];
    if (!place(child, from + 1, to, value)) node.erase(*from);
    if (node.empty()) node = nullptr;
    return !node.is_null();
}

// A tree of path keys, each node reached by walking a path's keys (log of the children per key),
// so finding what lies at, above or below a path never looks at the paths elsewhere.
template <class Item>
struct KeyTree {
    std::map<std::string, std::unique_ptr<KeyTree>, std::less<>> children;
    Item item;

    KeyTree* child(const std::string& key) const {
        auto it = children.find(key);
        return it == children.end() ? nullptr : it->second.get();
    }
    KeyTree& make(const std::string& key) {
        auto& c = children[key];
        if (!c) c = std::make_unique<KeyTree>();
        return *c;
    }
};

// The tree before the request (read from the store when first needed, then kept) and after its
// writes (the writes laid over it). The writes are put in a tree of their paths once, so the value
// after them at a path costs the depth of the path, or, when writes lie below it, the writes there
// (worked out once and kept): judging n paths costs n log n, not n times n.
class TreeState {
public:
    TreeState(const ReadValue& read, const std::vector<Write>* writes) : read_(read), writes_(writes) {
        if (!writes_) return;
        for (std::size_t i = 0; i < writes_->size(); ++i) {
            Written* n = &written_;
            for (const std::string& key : (*writes_)[i].path) {
                ++steps_;
                n = &n->make(key);
            }
            n->item.at.push_back(i);
        }
    }

    // The stored paths read so far.
    const std::vector<tree::Path>& reads() const { return reads_; }
    // The work done so far, in steps of a walk, of an expression or of a write laid over the tree.
    std::size_t steps() const { return steps_; }
    void step() { ++steps_; }

    // The value at path before the request; nullptr when absent.
    const json* before(const tree::Path& path) {
        Stored* n = &stored_;
        for (std::size_t i = 0;; ++i) {
            ++steps_;
            if (n->item) return descend(&*n->item, path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
            if (i == path.size()) break;
            n = &n->make(path[i]);
        }
        reads_.push_back(path);
        json value = read_(path);
        tree::normalize(value);  // lists come back as objects keyed "0", "1", ...
        n->item = std::move(value);
        return n->item->is_null() ? nullptr : &*n->item;
    }

    // Calls f with the value at path after the writes (nullptr when absent).
    template <class F>
    auto after(const tree::Path& path, F&& f) {
        // The first write (in their order) at or above path decides; else the nearest node above
        // already worked out; else, with writes below path, the stored value with them laid over it.
        std::size_t first = kNone;
        const json* known = nullptr;
        std::size_t knownAt = 0;
        Written* n = &written_;
        for (std::size_t i = 0;; ++i) {
            ++steps_;
            if (!n->item.at.empty()) first = std::min(first, n->item.at.front());
            if (n->item.merged) {
                known = &*n->item.merged;
                knownAt = i;
            }
            if (i == path.size()) break;
            if (!(n = n->child(path[i]))) break;
        }
        if (first != kNone) {
            const Write& w = (*writes_)[first];
            return f(
                descend(&w.value, path.begin() + static_cast<std::ptrdiff_t>(w.path.size()), path.end()));
        }
        if (known) return f(descend(known, path.begin() + static_cast<std::ptrdiff_t>(knownAt), path.end()));
        if (!n || n->children.empty()) return f(before(path));  // no write below path
        const json* old = before(path);
        std::vector<std::size_t> below;
        collect(*n, below);
        std::sort(below.begin(), below.end());
        json merged;
        if (old) merged = *old;
        for (std::size_t i : below) {
            const Write& w = (*writes_)[i];
            steps_ += w.path.size() - path.size();
            place(merged, w.path.begin() + static_cast<std::ptrdiff_t>(path.size()), w.path.end(), w.value);
        }
        n->item.merged = std::move(merged);
        return f(n->item.merged->is_null() ? nullptr : &*n->item.merged);
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct WrittenItem {
        std::vector<std::size_t> at;  // the writes of exactly this path, in their order
        std::optional<json> merged;   // the value after the writes, once worked out (null: absent)
    };
    using Written = KeyTree<WrittenItem>;
    using Stored = KeyTree<std::optional<json>>;  // the value read at that path, with all below it

    void collect(const Written& n, std::vector<std::size_t>& out) {
        for (const auto& [key, c] : n.children) {
            ++steps_;
            out.insert(out.end(), c->item.at.begin(), c->item.at.end());
            collect(*c, out);
        }
    }

    const ReadValue& read_;
    const std::vector<Write>* writes_;
    Written written_;
    Stored stored_;
    std::vector<tree::Path> reads_;
    std::size_t steps_ = 0;
};

struct Snapshot {
    bool after = false;  // newData's tree, else the tree before the request
    tree::Path path;
};

struct Value {
    enum class Kind { null, boolean, number, string, array, auth, snapshot, object } kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> items;
    Snapshot snapshot;  // kind object (what val() gives for a node with children) carries nothing

    static Value of(bool b) {
        Value v;
        v.kind = Kind::boolean;
        v.boolean = b;
        return v;
    }
    static Value of(double n) {
        Value v;
        v.kind = Kind::number;
        v.number = n;
        return v;
    }
    static Value of(std::string s) {
        Value v;
        v.kind = Kind::string;
        v.string = std::move(s);
        return v;
    }
    static Value of(Snapshot s) {
        Value v;
        v.kind = Kind::snapshot;
        v.snapshot = std::move(s);
        return v;
    }
    bool primitive() const {
        return kind == Kind::null || kind == Kind::boolean || kind == Kind::number || kind == Kind::string;
    }
};

Value fromJson(const json* j) {
    if (!j || j->is_null()) return {};
    if (j->is_boolean()) return Value::of(j->get<bool>());
    if (j->is_number()) return Value::of(j->get<double>());
    if (j->is_string()) return Value::of(j->get<std::string>());
    Value v;
    v.kind = Value::Kind::object;
    return v;
}

// A number as JavaScript writes it when it joins a string: 3, 1.5, -0.25.
std::string numberText(double n) {
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    if (n == std::trunc(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string joinText(const Value& v) {
    switch (v.kind) {
        case Value::Kind::string:
            return v.string;
        case Value::Kind::number:
            return numberText(v.number);
        case Value::Kind::boolean:
            return v.boolean ? "true" : "false";
        default:
            throw EvalError{};
    }
}

std::size_t characters(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Everything an expression of one rule sees.
struct Scope {
    const std::optional<std::string>& uid;
    const std::vector<std::string>& vars;
    const tree::Path& here;
    TreeState& state;
    double now;
};

class Evaluator {
public:
    explicit Evaluator(const Scope& scope) : s_(scope) {}

    Value eval(const Expr& e) {
        s_.state.step();
        switch (e.kind) {
            case ExprKind::null:
                return {};
            case ExprKind::boolean:
                return Value::of(e.boolean);
            case ExprKind::number:
                return Value::of(e.number);
            case ExprKind::string:
                return Value::of(e.text);
            case ExprKind::array: {
                Value v;
                v.kind = Value::Kind::array;
                for (const ExprPtr& a : e.args) v.items.push_back(eval(*a));
                return v;
            }
            case ExprKind::auth: {
                Value v;
                if (s_.uid) v.kind = Value::Kind::auth;
                return v;
            }
            case ExprKind::data:
                return Value::of(Snapshot{false, s_.here});
            case ExprKind::newData:
                return Value::of(Snapshot{true, s_.here});
            case ExprKind::root:
                return Value::of(Snapshot{false, {}});
            case ExprKind::now:
                return Value::of(s_.now);
            case ExprKind::variable:
                return Value::of(s_.vars.at(e.variable));
            case ExprKind::property:
                return property(eval(*e.args[0]), e.text);
            case ExprKind::call:
                return call(e);
            case ExprKind::unary:
                return unary(e);
            case ExprKind::binary:
                return binary(e);
            case ExprKind::ternary:
                return eval(*e.args[truth(eval(*e.args[0])) ? 1 : 2]);
        }
        throw EvalError{};
    }

    static bool truth(const Value& v) {
        if (v.kind != Value::Kind::boolean) throw EvalError{};
        return v.boolean;
    }

private:
    Value property(const Value& v, const std::string& name) {
        if (v.kind == Value::Kind::auth) {
            if (name == "uid") return Value::of(*s_.uid);
            if (name == "provider") return Value::of(std::string("anonymous"));
        }
        if (v.kind == Value::Kind::string && name == "length")
            return Value::of(static_cast<double>(characters(v.string)));
        throw EvalError{};
    }

    std::string stringArg(const Expr& e, std::size_t i) {
        if (e.args.size() <= i) throw EvalError{};
        Value v = eval(*e.args[i]);
        if (v.kind != Value::Kind::string) throw EvalError{};
        return std::move(v.string);
    }

    static void arity(const Expr& e, std::size_t n) {
        if (e.args.size() != n + 1) throw EvalError{};
    }

    static Snapshot child(const Snapshot& s, const std::string& relative) {
        Snapshot c = s;
        tree::Path more;
        try {
            more = tree::splitPath(relative);
        } catch (const BadRequest&) {
            throw EvalError{};
        }
        c.path.insert(c.path.end(), more.begin(), more.end());
        if (c.path.size() > tree::kMaxDepth) throw EvalError{};
        return c;
    }

    template <class F>
    auto at(const Snapshot& s, F&& f) {
        if (s.after) return s_.state.after(s.path, f);
        return f(s_.state.before(s.path));
    }

    bool exists(const Snapshot& s) {
        return at(s, [](const json* v) { return v != nullptr; });
    }

    Value call(const Expr& e) {
        Value self = eval(*e.args[0]);
        const std::string& m = e.text;
        if (self.kind == Value::Kind::string) {
            const std::string& text = self.string;
            if (m == "toLowerCase" || m == "toUpperCase") {
                arity(e, 0);
                std::string out = text;
                for (char& c : out)
                    if (c >= 'A' && c <= 'Z' && m == "toLowerCase")
                        c = static_cast<char>(c - 'A' + 'a');
                    else if (c >= 'a' && c <= 'z' && m == "toUpperCase")
                        c = static_cast<char>(c - 'a' + 'A');
                return Value::of(std::move(out));
            }
            arity(e, 1);
            std::string arg = stringArg(e, 1);
            if (m == "beginsWith")
                return Value::of(text.size() >= arg.size() && text.compare(0, arg.size(), arg) == 0);
            if (m == "endsWith")
                return Value::of(text.size() >= arg.size() &&
                                 text.compare(text.size() - arg.size(), arg.size(), arg) == 0);
            if (m == "contains") return Value::of(text.find(arg) != std::string::npos);
            throw EvalError{};
        }
        if (self.kind != Value::Kind::snapshot) throw EvalError{};
        const Snapshot& snap = self.snapshot;
        if (m == "child") {
            arity(e, 1);
            return Value::of(child(snap, stringArg(e, 1)));
        }
        if (m == "parent") {
            arity(e, 0);
            if (snap.path.empty()) throw EvalError{};
            Snapshot p = snap;
            p.path.pop_back();
            return Value::of(std::move(p));
        }
        if (m == "exists") {
            arity(e, 0);
            return Value::of(exists(snap));
        }
        if (m == "hasChild") {
            arity(e, 1);
            return Value::of(exists(child(snap, stringArg(e, 1))));
        }
        if (m == "hasChildren") {
            if (e.args.size() == 1)
                return Value::of(at(snap, [](const json* v) { return v && v->is_object(); }));
            arity(e, 1);
            Value list = eval(*e.args[1]);
            if (list.kind != Value::Kind::array) throw EvalError{};
            for (const Value& name : list.items) {
                if (name.kind != Value::Kind::string) throw EvalError{};
                if (!exists(child(snap, name.string))) return Value::of(false);
            }
            return Value::of(true);
        }
        arity(e, 0);
        if (m == "val") return at(snap, [](const json* v) { return fromJson(v); });
        if (m == "isString") return Value::of(at(snap, [](const json* v) { return v && v->is_string(); }));
        if (m == "isNumber") return Value::of(at(snap, [](const json* v) { return v && v->is_number(); }));
        if (m == "isBoolean") return Value::of(at(snap, [](const json* v) { return v && v->is_boolean(); }));
        throw EvalError{};
    }

    Value unary(const Expr& e) {
        Value v = eval(*e.args[0]);
        if (e.text == "!") return Value::of(!truth(v));
        if (v.kind != Value::Kind::number) throw EvalError{};
        return Value::of(-v.number);
    }

    // == and != between two values: primitives are equal when of one kind and value; auth and what
    // val() gives for a node with children equal nothing (so "newData.val() == null" is false for a
    // record). Nodes and lists are not compared.
    static bool equal(const Value& a, const Value& b) {
        for (const Value* v : {&a, &b})
            if (v->kind == Value::Kind::snapshot || v->kind == Value::Kind::array) throw EvalError{};
        if (!a.primitive() || !b.primitive()) return false;
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case Value::Kind::boolean:
                return a.boolean == b.boolean;
            case Value::Kind::number:
                return a.number == b.number;
            case Value::Kind::string:
                return a.string == b.string;
            default:
                return true;
        }
    }

    Value binary(const Expr& e) {
        const std::string& op = e.text;
        if (op == "&&" || op == "||") {
            bool left = truth(eval(*e.args[0]));
            if (op == "&&" ? !left : left) return Value::of(left);
            return Value::of(truth(eval(*e.args[1])));
        }
        Value a = eval(*e.args[0]);
        Value b = eval(*e.args[1]);
        if (op == "==") return Value::of(equal(a, b));
        if (op == "!=") return Value::of(!equal(a, b));
        if (op == "+") {
            if (a.kind == Value::Kind::number && b.kind == Value::Kind::number)
                return Value::of(a.number + b.number);
            if (a.kind == Value::Kind::string || b.kind == Value::Kind::string)
                return Value::of(joinText(a) + joinText(b));
            throw EvalError{};
        }
        if (op == "<" || op == ">" || op == "<=" || op == ">=") {
            int order;
            if (a.kind == Value::Kind::number && b.kind == Value::Kind::number) {
                if (std::isnan(a.number) || std::isnan(b.number)) return Value::of(false);
                order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
            } else if (a.kind == Value::Kind::string && b.kind == Value::Kind::string) {
                order = a.string.compare(b.string);
            } else {
                throw EvalError{};
            }
            if (op == "<") return Value::of(order < 0);
            if (op == ">") return Value::of(order > 0);
            if (op == "<=") return Value::of(order <= 0);
            return Value::of(order >= 0);
        }
        if (a.kind != Value::Kind::number || b.kind != Value::Kind::number) throw EvalError{};
        if (op == "-") return Value::of(a.number - b.number);
        if (op == "*") return Value::of(a.number * b.number);
        if (op == "/") return Value::of(a.number / b.number);
        if (op == "%") return Value::of(std::fmod(a.number, b.number));
        throw EvalError{};
    }

    const Scope& s_;
};

}  // namespace

double nowMs() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

namespace {

// A rule's verdict: true only when its expression gives true.
bool judge(const Rule& rule, const Scope& scope) {
    try {
        Evaluator ev(scope);
        Value v = ev.eval(*rule.expr);
        return v.kind == Value::Kind::boolean && v.boolean;
    } catch (const EvalError&) {
        return false;
    } catch (const std::out_of_range&) {
        return false;
    } catch (const BadRequest&) {  // a stored value that cannot be read as a tree
        return false;
    }
}

// The walk of a cascading rule (.read, .write) from the root down to path: true at the first grant.
bool granted(const Node& root, std::unique_ptr<Rule> Node::*which, const tree::Path& path,
             const std::optional<std::string>& uid, TreeState& state, double now) {
    const Node* n = &root;
    std::vector<std::string> vars;
    tree::Path here;
    for (std::size_t i = 0;; ++i) {
        state.step();
        if (const Rule* r = (n->*which).get(); r && judge(*r, Scope{uid, vars, here, state, now}))
            return true;
        if (i == path.size()) return false;
        bool bound;
        n = n->match(path[i], bound);
        if (!n) return false;
        if (bound) vars.push_back(path[i]);
        here.push_back(path[i]);
    }
}

class Validation {
public:
    Validation(const std::optional<std::string>& uid, TreeState& state, double now)
        : uid_(uid), state_(state), now_(now) {}

    // The .validate rules for one written path: those above it, then those of the written value.
    bool check(const Node& root, const Write& w) {
        const Node* n = &root;
        for (std::size_t i = 0; i < w.path.size(); ++i) {
            state_.step();
            if (n->validate && done_.insert(here_).second) {
                // A value written below makes the node hold one; else the tree after tells.
                bool present =
                    !w.value.is_null() || state_.after(here_, [](const json* v) { return v != nullptr; });
                if (present && !judge(*n->validate, Scope{uid_, vars_, here_, state_, now_})) return false;
            }
            bool bound;
            n = n->match(w.path[i], bound);
            if (!n) return reset(true);
            if (bound) vars_.push_back(w.path[i]);
            here_.push_back(w.path[i]);
        }
        return reset(value(*n, w.value));
    }

private:
    bool value(const Node& n, const json& v) {
        if (v.is_null()) return true;
        state_.step();
        if (n.validate && !judge(*n.validate, Scope{uid_, vars_, here_, state_, now_})) return false;
        if (!v.is_object() || (n.children.empty() && !n.wildcard)) return true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            bool bound;
            const Node* c = n.match(it.key(), bound);
            if (!c) continue;
            if (bound) vars_.push_back(it.key());
            here_.push_back(it.key());
            bool ok = value(*c, it.value());
            here_.pop_back();
            if (bound) vars_.pop_back();
            if (!ok) return false;
        }
        return true;
    }

    bool reset(bool result) {
        vars_.clear();
        here_.clear();
        return result;
    }

    const std::optional<std::string>& uid_;
    TreeState& state_;
    double now_;
    std::vector<std::string> vars_;
    tree::Path here_;
    std::set<tree::Path> done_;  // nodes above written paths already checked
};

}  // namespace

namespace {

Verdict verdict(bool allowed, const TreeState& state) {
    return {allowed, !state.reads().empty(), state.reads(), state.steps()};
}

}  // namespace

Verdict Rules::canRead(const std::optional<std::string>& uid, const tree::Path& path,
                       const ReadValue& read) const {
    TreeState state(read, nullptr);
    return verdict(granted(*root_, &Node::read, path, uid, state, nowMs()), state);
}

Verdict Rules::canWrite(const std::optional<std::string>& uid, const std::vector<Write>& writes,
                        const ReadValue& read, std::optional<double> at) const {
    TreeState state(read, &writes);
    double now = at ? *at : nowMs();
    for (const Write& w : writes)
        if (!granted(*root_, &Node::write, w.path, uid, state, now)) return verdict(false, state);
    Validation validation(uid, state, now);
    for (const Write& w : writes)
        if (!validation.check(*root_, w)) return verdict(false, state);
    return verdict(true, state);
}

}  // namespace cloud::rules
