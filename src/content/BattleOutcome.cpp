// The result panels' controls: back to the hub after a win or a loss.
#include "battle/Spawner.hpp"
#include "content/BattleScene.hpp"
#include "content/BattleUnits.hpp"
#include "startup/BackToMenu.hpp"

namespace content {

void extendBattleScene(BattleSceneParts& parts) {
    auto& win = parts.system->addComponent<BackToMenu>();
    auto& loss = parts.system->addComponent<BackToMenuAfterLoss>();
    parts.winButton->onClick.addListener([h = engine::Handle<BackToMenu>(&win)] {
        if (h) h->popupvoid();
    });
    parts.lossButton->onClick.addListener([h = engine::Handle<BackToMenuAfterLoss>(&loss)] {
        if (h) h->popupvoid();
    });
    // The stored layout is placed by the Spawner here.
    for (int set = 0; set < 3; ++set) parts.spawner->defenderTemplates[set] = defenderOfSet(set);
}

}  // namespace content
