#pragma once
// A copy in memory of a streamed part of the cloud tree, kept up to date from its put and patch
// events, and the keys of the second level (<uid>/<id>) each event touched.

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>

namespace referee {

using Key = std::pair<std::string, std::string>;  // <uid>, <claimId>

class Mirror {
public:
    // Applies one event ("put" or "patch" with its data text {"path": ..., "data": ...}) and adds the
    // <uid>/<id> entries it may have changed to touched. False (and nothing changed) when the event
    // cannot be read.
    bool apply(const std::string& name, const std::string& data, std::set<Key>& touched);

    const nlohmann::json& root() const { return root_; }
    // The value at <uid>/<id>; null when there is none.
    const nlohmann::json& at(const Key& key) const;

private:
    void set(const std::string& path, nlohmann::json value, std::set<Key>& touched);
    nlohmann::json root_ = nullptr;
};

}  // namespace referee
