#pragma once
// Where the game keeps its files on this device.

#include <filesystem>
#include <string_view>

namespace engine::paths {

// $XDG_DATA_HOME/wijk when that is set and absolute, else $HOME/.local/share/wijk (HOME from the
// password database when unset). Absolute; not created. Throws std::runtime_error when no home is known.
std::filesystem::path dataHome();

// dataHome()/profiles/<profile>, created (mode 0700) when missing. profile is 1..64 characters of
// [A-Za-z0-9_-]; anything else throws std::invalid_argument. Throws std::filesystem::filesystem_error
// when it cannot be created.
std::filesystem::path profileDir(std::string_view profile);

bool validProfileName(std::string_view profile);  // the rule profileDir() enforces

std::filesystem::path cloudDir();  // dataHome()/cloud, where the embedded cloud keeps its data; not created

}  // namespace engine::paths
