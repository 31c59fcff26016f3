// The journeys of `wijk --bot NAME`.
#include "app/bot.hpp"

namespace app {

std::vector<std::string> botNames() { return {}; }

std::optional<Bot> makeBot(const std::string&) { return std::nullopt; }

} // namespace app
