#pragma once
// The defence an owner may lay out, read once from data/defence.json: the defender kinds (code, name,
// cost), the budget a layout may spend, and the field a defender may stand on. The editor charges and
// checks a layout by it, the battle refuses to fight a layout it does not allow.
//
// The file holds {"kinds": [{"code": int, "name": text, "cost": int > 0}, ...], "budget": int > 0,
// "field": {"minX", "maxX", "minZ", "maxZ"}} (world units; the editor's "sceneWorld" and the battle's
// field share their coordinates). A file that does not read as that throws std::runtime_error naming
// the file and what is wrong with it.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cloud/records.hpp"

struct DefenderKind {
    int code = 0;      // characterSet of a stored defender
    std::string name;  // "Colt", "BuffBill", "Marlon"
    int cost = 0;      // budget points [Limits: > 0]
};

// Where a defender may stand: world x and z, bounds included.
struct DefenceField {
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;

    bool contains(float x, float z) const { return x >= minX && x <= maxX && z >= minZ && z <= maxZ; }
};

class DefenceTable {
public:
    std::vector<DefenderKind> kinds;  // in the file's order; codes unique
    int budget = 0;                   // the most a layout may cost [Limits: > 0]
    DefenceField field;

    // The table in j; throws std::runtime_error saying what is missing or wrong.
    static DefenceTable parse(const nlohmann::json& j);
    // The table in a file; throws std::runtime_error naming the file and the fault.
    static DefenceTable load(const std::filesystem::path& file);
    // The shipped table (data/defence.json), read on the first call; a broken file throws every call.
    static const DefenceTable& shipped();

    const DefenderKind* kind(int code) const;  // nullptr for an unknown code
    // The points a layout costs; defenders of unknown kinds cost nothing.
    long long costOf(const std::vector<CharacterPosition>& layout) const;
    // "" when the layout may be fought, else the sentence its owner is shown: an unknown defender, a
    // defender off the field, or a layout over the budget (the first found, in that order).
    std::string layoutProblem(const std::vector<CharacterPosition>& layout) const;
};

// The shipped table's verdict on a layout (DefenceTable::layoutProblem).
std::string layoutProblem(const std::vector<CharacterPosition>& layout);
