#pragma once
// A failed request told in a player's words. The failure texts of the client ("HTTP 503", "Couldn't
// connect to server", "Empty reply from server") mean nothing to a player; these functions turn them
// into what happened ("the cloud cannot be reached"). The failure's own text belongs in the log only.

#include <string>
#include <string_view>

namespace http {

// What a failure means, as a lower-case phrase with no full stop ("the cloud is having trouble").
// Takes a failure text of the client, also when something was put before it ("sign-up failed: ...").
// A text that is neither an HTTP status nor the transport's is the game's own reason ("no answer from
// the cloud", "the building now belongs to another player") and comes back as it stands.
std::string playerWords(std::string_view failure);

// "<what>: <playerWords(failure)>. <next>" ("The battle could not open: the cloud cannot be reached.
// Try again in a moment."), and writes `what` with the failure's own text to the log as a warning.
// next [opt]: what the game does next, or what the player can do.
std::string failureMessage(std::string_view what, std::string_view failure, std::string_view next = {});

}  // namespace http
