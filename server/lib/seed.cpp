/*
 * Fills an empty database from JSON files, skipping what is already stored so that later starts
 * keep the players' changes. Both seeders read through one helper, normalize the values and then
 * write through TreeDb. Malformed content surfaces as BadRequest inside and leaves as
 * std::runtime_error naming the file; other exceptions, such as store errors, pass through
 * unchanged.
 */
#include "seed.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cloud {

namespace {

nlohmann::json readSeed(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("seed file " + file.string() + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    try {
        nlohmann::json value = tree::parseBody(text.str(), tree::kMaxDepth);
        // Thrown inside the try so that the catch below adds the file name.
        if (!value.is_object()) throw BadRequest("not a JSON object");
        return value;
    } catch (const BadRequest& e) {
        throw std::runtime_error("seed file " + file.string() + " is malformed: " + e.what());
    }
}

}  // namespace

void seedGameStats(TreeDb& db, const std::filesystem::path& seedDir) {
    const tree::Path path{"GameStats"};
    // Checked before the file is read, so a missing or malformed file matters only while nothing
    // is stored.
    if (db.has(path)) return;
    auto file = seedDir / "GameStats.json";
    nlohmann::json stats = readSeed(file);
    try {
        tree::normalize(stats);
    } catch (const BadRequest& e) {
        throw std::runtime_error("seed file " + file.string() + " is malformed: " + e.what());
    }
    db.set(path, stats);
    spdlog::info("seeded GameStats from {}", file.string());
}

int seedDemo(TreeDb& db, const std::filesystem::path& seedDir) {
    // {"rivals": {"<uid>": {"<path from the root>": <record>, ...}, ...}}
    auto file = seedDir / "demo-seed.json";
    nlohmann::json seed = readSeed(file);
    if (!seed.contains("rivals") || !seed["rivals"].is_object())
        throw std::runtime_error("seed file " + file.string() + " has no \"rivals\" object");
    int written = 0;
    for (auto& [uid, records] : seed["rivals"].items()) {
        try {
            if (!records.is_object()) throw BadRequest("the records of a rival are an object of paths");
            tree::checkKey(uid);
            // This one path stands for the whole rival: if it exists, none of the records are
            // written, even absent ones. The records must therefore include it, or the rival is
            // written again on each call.
            if (db.has({uid, "playerData"})) continue;
            std::vector<TreeDb::Change> changes;
            for (auto& [path, record] : records.items()) {
                nlohmann::json value = record;
                tree::normalize(value);
                changes.emplace_back(tree::splitPath(path), std::move(value));
            }
            db.update(changes);
            ++written;
        } catch (const BadRequest& e) {
            // Ends the loop, but rivals already updated stay stored, as each has its own update.
            throw std::runtime_error("seed file " + file.string() + ", rival " + uid + ": " + e.what());
        }
    }
    if (written > 0) spdlog::info("seeded {} demo rival(s) from {}", written, file.string());
    return written;
}

}  // namespace cloud
