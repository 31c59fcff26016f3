// The defence table: reading data/defence.json (and refusing a broken one), and which layouts it lets
// be fought.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "state/DefenceTable.hpp"
#include "support/process.hpp"

namespace {

// Pins the values of the shipped data, so a deliberate change to a kind, a cost, the budget or the
// field has to be made here as well.
TEST(DefenceTable, should_read_the_shipped_kinds_costs_budget_and_field) {
    const DefenceTable& t = DefenceTable::shipped();
    ASSERT_EQ(t.kinds.size(), 3u);
    struct Expected {
        int code;
        const char* name;
        int cost;
    };
    for (const Expected& e : {Expected{0, "Colt", 3}, Expected{1, "BuffBill", 5}, Expected{2, "Marlon", 4}}) {
        const DefenderKind* k = t.kind(e.code);
        // Has to be an ASSERT: the next lines read through k, and a null would crash the run
        // instead of failing this test.
        ASSERT_NE(k, nullptr) << e.code;
        EXPECT_EQ(k->name, e.name);
        EXPECT_EQ(k->cost, e.cost);
    }
    // The codes run from 0 to 2, so 3 is the first one past the end; an unknown code must give
    // null, not some other kind.
    EXPECT_EQ(t.kind(3), nullptr);
    EXPECT_EQ(t.budget, 20);
    // The editor's field behind its border line, within the battle's ground.
    EXPECT_FLOAT_EQ(t.field.minX, -5);
    EXPECT_FLOAT_EQ(t.field.maxX, 5);
    EXPECT_FLOAT_EQ(t.field.minZ, -5.6f);
    EXPECT_FLOAT_EQ(t.field.maxZ, 9);
}

// Each case breaks one thing in a good file, and load must throw a runtime_error whose text names
// both the file and the broken part.
TEST(DefenceTable, should_refuse_a_broken_file_saying_what_is_wrong) {
    const std::string good = R"({"kinds": [{"code": 0, "name": "Colt", "cost": 3}], "budget": 20,
                                 "field": {"minX": -5, "maxX": 5, "minZ": -5.6, "maxZ": 9}})";
    struct Case {
        const char* what;
        std::string text;
        const char* said;  // part of the error
    };
    // Parses the good text afresh on each call, so no case sees another's change. The value is
    // itself JSON text and replaces the whole top-level key: with("budget", "0") keeps the kinds
    // and the field and changes only the budget.
    auto with = [&](const char* key, const char* value) {
        nlohmann::json j = nlohmann::json::parse(good);
        j[key] = nlohmann::json::parse(value);
        return j.dump();
    };
    // "of kind 0" counts places in the list, not codes: the kind with code -1 is still reported as
    // kind 0. The case without a budget also has an empty field, so the budget must be the part
    // complained of there.
    const Case cases[] = {
        {"not JSON", "{\"kinds\": [", "not JSON"},
        {"no budget", R"({"kinds": [{"code": 0, "name": "Colt", "cost": 3}], "field": {}})", "\"budget\""},
        {"a budget of 0", with("budget", "0"), "\"budget\""},
        {"a cost of 0", with("kinds", R"([{"code": 0, "name": "Colt", "cost": 0}])"), "\"cost\" of kind 0"},
        {"a cost as text", with("kinds", R"([{"code": 0, "name": "Colt", "cost": "3"}])"),
         "\"cost\" of kind 0"},
        {"a code twice",
         with("kinds", R"([{"code": 0, "name": "Colt", "cost": 3}, {"code": 0, "name": "Bill", "cost": 5}])"),
         "code 0 is given twice"},
        {"a negative code", with("kinds", R"([{"code": -1, "name": "Colt", "cost": 3}])"),
         "\"code\" of kind 0"},
        {"no kinds", with("kinds", "[]"), "\"kinds\""},
        {"a kind without a name", with("kinds", R"([{"code": 0, "cost": 3}])"), "\"name\""},
        {"a field edge missing", with("field", R"({"minX": -5, "maxX": 5, "minZ": -5.6})"), "\"maxZ\""},
        {"an empty field", with("field", R"({"minX": 5, "maxX": 5, "minZ": -5.6, "maxZ": 9})"), "minimum"},
    };
    testsupport::TempDir dir;
    const std::string file = dir.path() + "/defence.json";
    for (const Case& c : cases) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before load opens it.
        std::ofstream(file, std::ios::trunc) << c.text;
        try {
            DefenceTable::load(file);
            // Reached only when load returned normally. It doesn't stop the loop, so the remaining
            // cases still run.
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const std::runtime_error& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(file), std::string::npos) << c.what << ": " << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        }
    }
    // The unbroken text must load from the same path; otherwise the refusals above could come from
    // a fault in the base text that every case shares.
    std::ofstream(file, std::ios::trunc) << good;
    EXPECT_EQ(DefenceTable::load(file).budget, 20);
    EXPECT_THROW(DefenceTable::load(dir.path() + "/missing.json"), std::runtime_error);
}

TEST(DefenceTable, should_tell_which_layouts_may_not_be_fought) {
    const DefenceTable& t = DefenceTable::shipped();
    // NaN compares false with every bound, so a check that only asks whether a position lies
    // beyond an edge would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<CharacterPosition> layout;
        const char* problem;  // part of the sentence; "" when it may be fought
    };
    // 4 BuffBills cost 20, the whole budget; a Colt more is 23.
    const std::vector<CharacterPosition> full = {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {-1, 4, 1}};
    std::vector<CharacterPosition> over = full;
    over.push_back({0, 5, 0});
    // All forty stand on one spot inside the field, so the position gives no cause for refusal and
    // the cost does: 40 x 3 = 120.
    const std::vector<CharacterPosition> forty(40, CharacterPosition{0, 3, 0});
    // Positions are x, z, kind. The edges themselves count as on the field, and the refused ones
    // lie just past them, such as -5.01 against -5. The unknown kind 7 comes second, after a valid
    // Colt, so a check of the first defender alone would miss it.
    const Case cases[] = {
        {"empty", {}, ""},
        {"at the budget", full, ""},
        {"on every edge of the field", {{-5, -5.6f, 0}, {5, 9, 2}}, ""},
        {"over the budget", over, "costs 23 points, more than the budget of 20"},
        {"forty Colts", forty, "costs 120 points"},
        {"off the left side", {{-5.01f, 3, 0}}, "off the field"},
        {"off the right side", {{5.01f, 3, 0}}, "off the field"},
        {"behind the border line", {{0, -5.7f, 0}}, "off the field"},
        {"beyond the far end", {{0, 9.01f, 0}}, "off the field"},
        {"at no number", {{nan, 3, 0}}, "off the field"},
        {"at infinity", {{0, std::numeric_limits<float>::infinity(), 0}}, "off the field"},
        {"an unknown kind", {{0, 3, 0}, {1, 3, 7}}, "unknown kind (7)"},
        {"a negative kind", {{0, 3, -1}}, "unknown kind (-1)"},
    };
    for (const Case& c : cases) {
        const std::string problem = t.layoutProblem(c.layout);
        // An empty expectation needs its own exact comparison: find("") succeeds in any string, so
        // the search below would pass even if a good layout were refused.
        if (std::string(c.problem).empty())
            EXPECT_EQ(problem, "") << c.what;
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": '" << problem << "'";
        EXPECT_EQ(layoutProblem(c.layout), problem) << c.what;  // the shipped table's verdict
    }
    EXPECT_EQ(t.costOf(over), 23);
}

}  // namespace
