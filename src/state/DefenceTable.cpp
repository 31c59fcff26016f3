/*
 * Reads the defence rules from JSON into a checked table and judges layouts against them. load()
 * opens a file and hands its content to parse(), which throws at the first fault, so a table that
 * comes back has passed each check. shipped() keeps one loaded table for the whole process, and
 * the free layoutProblem() at the end asks that one.
 */
#include "state/DefenceTable.hpp"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace {

using Json = nlohmann::json;

// Returns a reference into j, so j must outlive it. A j that is not an object is reported like a
// missing key.
const Json& member(const Json& j, const char* key, const std::string& where) {
    if (!j.is_object() || !j.contains(key))
        throw std::runtime_error(fmt::format("{} has no \"{}\"", where, key));
    return j.at(key);
}

// Tests the range in 64 bits before narrowing to int, so a huge number is refused and not wrapped:
// 1000000 passes, 1000001 throws. A number written as 5.0 is refused too, since JSON holds it as a
// fraction.
int positiveInt(const Json& j, const char* key, const std::string& where) {
    const Json& v = member(j, key, where);
    if (!v.is_number_integer() || v.get<long long>() <= 0 || v.get<long long>() > 1'000'000)
        throw std::runtime_error(fmt::format("\"{}\" of {} is not a whole number above 0", key, where));
    return v.get<int>();
}

float finite(const Json& j, const char* key, const std::string& where) {
    const Json& v = member(j, key, where);
    if (!v.is_number() || !std::isfinite(v.get<double>()))
        throw std::runtime_error(fmt::format("\"{}\" of {} is not a number", key, where));
    return v.get<float>();
}

}  // namespace

DefenceTable DefenceTable::parse(const Json& j) {
    DefenceTable t;
    const Json& kinds = member(j, "kinds", "the table");
    if (!kinds.is_array() || kinds.empty())
        throw std::runtime_error("\"kinds\" is not a list of defender kinds");
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // Counts from 0, so a fault in the second entry is reported as "kind 1".
        const std::string where = fmt::format("kind {}", i);
        const Json& k = kinds[i];
        DefenderKind kind;
        const Json& code = member(k, "code", where);
        if (!code.is_number_integer() || code.get<long long>() < 0 || code.get<long long>() > 1000)
            throw std::runtime_error(
                fmt::format("\"code\" of {} is not a whole number from 0 to 1000", where));
        kind.code = code.get<int>();
        const Json& name = member(k, "name", where);
        if (!name.is_string() || name.get<std::string>().empty())
            throw std::runtime_error(fmt::format("\"name\" of {} is not a text", where));
        kind.name = name.get<std::string>();
        kind.cost = positiveInt(k, "cost", where);
        // Has to come before push_back: kind() searches the kinds already accepted, and after it
        // the new kind would find itself.
        if (t.kind(kind.code)) throw std::runtime_error(fmt::format("code {} is given twice", kind.code));
        t.kinds.push_back(std::move(kind));
    }
    t.budget = positiveInt(j, "budget", "the table");
    const Json& f = member(j, "field", "the table");
    // The braces fill DefenceField by position, so these reads must keep the order in which its
    // members are declared.
    t.field = {finite(f, "minX", "the field"), finite(f, "maxX", "the field"), finite(f, "minZ", "the field"),
               finite(f, "maxZ", "the field")};
    // Equal bounds are refused too: a field from 3 to 3 has no width.
    if (t.field.minX >= t.field.maxX || t.field.minZ >= t.field.maxZ)
        throw std::runtime_error("the field's minimum is not below its maximum");
    return t;
}

DefenceTable DefenceTable::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    // Thrown outside the try block, so the handlers below do not add the file name a second time.
    if (!in) throw std::runtime_error(fmt::format("the defence table {} cannot be read", file.string()));
    try {
        return parse(Json::parse(in));
    } catch (const Json::exception& e) {
        // The JSON library's exceptions do not derive from std::runtime_error, so they need this
        // handler of their own.
        throw std::runtime_error(
            fmt::format("the defence table {} is not JSON: {}", file.string(), e.what()));
    } catch (const std::runtime_error& e) {
        // Puts the file name before parse()'s message, which knows only the place inside the
        // table, such as "kind 2".
        throw std::runtime_error(fmt::format("the defence table {}: {}", file.string(), e.what()));
    }
}

const DefenceTable& DefenceTable::shipped() {
    static std::mutex lock;
    static std::optional<DefenceTable> table;
    // Held through both the test and the load, so two threads calling at once cannot both fill the
    // table.
    std::lock_guard guard(lock);
    // When load() throws, the table stays empty and the next call reads the file again. Once
    // filled it is never replaced, so the returned reference stays good.
    if (!table) table = load(std::filesystem::path(WIJK_DATA_DIR) / "defence.json");
    return *table;
}

// The pointer leads into kinds and is lost when that vector grows or is reassigned.
const DefenderKind* DefenceTable::kind(int code) const {
    for (const DefenderKind& k : kinds)
        if (k.code == code) return &k;
    return nullptr;
}

long long DefenceTable::costOf(const std::vector<CharacterPosition>& layout) const {
    // Summed in 64 bits: a kind may cost up to 1000000, so 2148 such defenders would already
    // overflow a 32-bit int.
    long long cost = 0;
    for (const CharacterPosition& p : layout)
        if (const DefenderKind* k = kind(p.characterSet)) cost += k->cost;
    return cost;
}

std::string DefenceTable::layoutProblem(const std::vector<CharacterPosition>& layout) const {
    // Unknown kinds are looked for first because costOf() counts them as 0, which would make the
    // layout look cheaper than it is.
    for (const CharacterPosition& p : layout)
        if (!kind(p.characterSet))
            return fmt::format("The defence holds a defender of an unknown kind ({})", p.characterSet);
    // Each bound is checked as "within", so a position that is not a number is off the field too.
    for (const CharacterPosition& p : layout)
        if (!field.contains(p.positionX, p.positionZ))
            return fmt::format("A defender stands off the field (at x {:.2f}, z {:.2f})", p.positionX,
                               p.positionZ);
    // Spending the whole budget is allowed: with a budget of 100, a cost of 100 passes and 101 is
    // refused.
    if (long long cost = costOf(layout); cost > budget)
        return fmt::format("The defence costs {} points, more than the budget of {}", cost, budget);
    return "";
}

// Throws instead of returning a sentence when the shipped table cannot be loaded.
std::string layoutProblem(const std::vector<CharacterPosition>& layout) {
    return DefenceTable::shipped().layoutProblem(layout);
}
