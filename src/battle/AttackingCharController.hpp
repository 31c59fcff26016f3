#pragma once
// An attacking gang member. Placed at the top of the scene it drops in: raised by 0.5 and untagged,
// it lands after 1.2 s (landing effect, drop sound) and becomes active 1.3 s later, tagged
// "AttackingChar" with its agent on. Active, it walks to the nearest defender and shoots it once within
// its shooting distance; after more than a second of shooting in total it marks its target as being
// shot, which makes that defender chase it. A copy nested deeper (a card's preview) never becomes active.

#include <string>
#include <vector>

#include "platform/engine/animation.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/navigation.hpp"

class AttackingCharController : public engine::Component {
public:
    static constexpr float kDropHeight = 0.5f;
    static constexpr float kLandAfter = 1.2f;    // seconds after start-up
    static constexpr float kActiveAfter = 1.3f;  // seconds after landing
    static constexpr float kMarkAfter = 1.0f;    // seconds of shooting before the target is marked

    std::vector<engine::Handle<engine::GameObject>> targets;  // the last search
    engine::Handle<engine::GameObject> target;                // current enemy, tagged "DefendingChar"
    engine::Handle<engine::Animator> animator;
    engine::Handle<engine::NavMeshAgent> agent;
    float AttackDistance = 1;                      // shooting distance = the agent's stopping distance
    engine::Handle<engine::GameObject> HealthBar;  // this unit's health-bar object
    float minDistance = 0;
    bool searched = false;                              // "start": the first search has run
    engine::Handle<engine::GameObject> particleEffect;  // landing effect
    engine::Handle<engine::AudioSource> audio;          // the unit object's sound source
    std::string characterName;
    bool isShooting = false;
    float counter = 0;  // seconds spent shooting since the unit became active

    void awake() override;
    void start() override;
    void update() override;
    void Func1();
    void Func2();
    void FakeStart();
    void FindClosestEnemy();
    engine::ClipRef GetRandomDropClip() const;  // one of SoundsCharacter.dropSounds; none without

private:
    engine::GameObject* container() const { return gameObject().parent(); }
    void showBar(bool shown);
};
