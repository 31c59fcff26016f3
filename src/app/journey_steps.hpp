#pragma once
// Steps and readings that every journey shares. A journey file builds its steps from these and
// registers itself with `JourneyRegistration` (bot.hpp), so each feature keeps its bots in a file of
// its own (journeys_<feature>.cpp).

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot.hpp"
#include "platform/engine/math.hpp"

namespace engine {
class GameObject;
}

namespace app {

bool shown(std::string_view name);          // an object of that name or path is shown
bool onPage(int index);                     // the hub's page view shows page `index` and has stopped
std::string textOf(std::string_view name);  // the label's text, or "<no label NAME>"
// The text of the label of that name or path that is drawn on the screen, as the renderer draws it:
// its canvases shown, the label enabled and not see-through, its middle on the screen and inside
// every page view and scrolling list it lies in. None when no such label is drawn.
std::optional<std::string> drawnText(std::string_view name);
// That drawn label holds its whole text on one line inside its rectangle.
bool fitsOnOneLine(std::string_view name);

// The rows of a hub list, by the list's name ("NearbyList", "OwnedList" ...), and a row's label text
// ("" when it has no such label).
std::vector<engine::GameObject*> rowsOf(const std::string& list);
std::string rowText(engine::GameObject& row, std::string_view label);

// A cloud read the bot checks: issued when the step begins, looked at when its answer is in.
struct CloudRead {
    bool done = false;
    nlohmann::json value;  // null after a failed read
};

// A step that GETs `path()` below the cloud's base address into `read`.
BotStep readCloud(std::string name, std::shared_ptr<CloudRead> read, std::function<std::string()> path);
// A step whose condition must already hold (half a second of grace).
BotStep check(std::string name, std::function<bool()> ok);
// A row of a hub list by the building ID it shows, and a tap on a shown child of a row (false when
// there is none to tap).
engine::GameObject* rowWithId(const std::string& list, const std::string& id);
bool tapChild(engine::GameObject* row, std::string_view child);

// From the hub's owned page into the defence editor of one owned building (its ID given when the
// step begins): the row's defence control takes presses a moment after the row is made.
void openDefenceEditor(std::vector<BotStep>& steps, std::function<std::string()> buildingID);

// Where a world point lies on the screen (none when it is behind the camera).
std::optional<engine::Vector2> screenOf(engine::Vector3 world);
// Where to tap a map building so that a ray through that point hits it first: the middle of its
// roof, if the building is on the screen between the bars and nothing stands in front of it.
std::optional<engine::Vector2> tapPointOf(engine::GameObject& building);
// The building's floating panel is open and shown.
bool panelOpen(engine::GameObject& building);

// Game seconds a step may take that waits for the cloud to judge a battle or a collection. The game
// waits on the wall clock (a few seconds at most, and the referee answers in a fraction of one) while
// a headless run races far ahead of it, so this bound is wide on purpose.
inline constexpr double kJudgedLimit = 20000;

// The bot that makes the profile's account; every other bot needs one.
inline constexpr const char* kNewPlayerBot = "new-player";
// Watches for a profile without an account: the hub asking for a new player's name (hint: "this profile
// has no account yet: run --bot new-player first"), or the first-run popup, which a new device shows
// before the name is asked and a profile whose settings store was lost shows again. For the popup the
// player's record is read: none means no account, one means the settings were lost, and the hint says so.
Bot::Watch missingAccountWatch();
// Launch to hub: the loading screen reaches 100 %, then the hub shows.
void startUp(std::vector<BotStep>& steps);
// The hub's counters show the figures of a player record.
bool sameFigures(const nlohmann::json& record);

}  // namespace app
