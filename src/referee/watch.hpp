#pragma once
// Running a referee over the cloud's open claims: once over what is open now, or for as long as the
// process runs, following the claims by the streaming protocol.

#include <atomic>

#include "referee/referee.hpp"
#include "referee/rest.hpp"

namespace referee {

// Looks at every battle and gold claim open now, once. True when the cloud answered everything it
// was asked (claims held by another referee are left to it).
bool judgeOpen(Rest& rest, Referee& referee);

// Streams claims and goldClaims (a thread each) and judges on this thread as they change, until stop
// is set (looked at least every 200 ms). A claim held by another referee is looked at again when
// its take-over time comes, one the cloud failed on after a second.
void watch(Rest& rest, Referee& referee, const std::atomic<bool>& stop);

}  // namespace referee
