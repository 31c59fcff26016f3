/*
 * Finds the player's name: an override wins, then the account entry of the effective user, then
 * USER, then a fixed word.
 */
#include "platform/account/GameServicesAccount.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace account {

namespace {

std::optional<std::string>& overridden() {
    static std::optional<std::string> name;
    return name;
}

std::string systemUserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u) return u;
    return "player";
}

}  // namespace

const std::string& GameServicesAccount::userName() {
    // Looked up once, on the first call; later changes to USER go unnoticed.
    static const std::string system = systemUserName();
    return overridden() ? *overridden() : system;
}

void GameServicesAccount::setUserName(std::string name) {
    overridden() = std::move(name);
}

}  // namespace account
