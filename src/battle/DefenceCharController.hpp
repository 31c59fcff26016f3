#pragma once
// A defender, the Don included. Every frame it looks at the nearest attacker: one that has shot at it
// is chased across the field; one within its notice distance is walked to and shot from within its
// shooting distance; otherwise it rests. The Don never moves: within its shooting distance it picks one
// of five shooting directions by where the attacker stands (see donFacing).

#include <string>
#include <vector>

#include "platform/engine/animation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/navigation.hpp"

class DefenceCharController : public engine::Component {
public:
    engine::Handle<engine::GameObject> target;  // current enemy, tagged "AttackingChar"
    engine::Handle<engine::Animator> animator;
    engine::Handle<engine::NavMeshAgent> agent;
    float DistanceShoot = 1;  // within this remaining path distance it shoots
    float DistanceWalk = 2;   // an attacker nearer than this (straight line) is noticed
    engine::Handle<engine::GameObject> HealthBar;
    bool healthBarCheck = true;  // while set the bar hides whenever the defender is not shooting
    bool isDon = false;
    float orgDistance = 0;  // the template's DistanceWalk
    std::string characterName;
    std::vector<engine::Handle<engine::GameObject>> enemies;
    engine::Handle<engine::GameObject> closest;
    bool isShooting = false;
    bool isBeingShot = false;  // set by an attacker that has shot it for more than a second

    void awake() override;
    void start() override;
    void update() override;
    engine::GameObject* FindClosestEnemy();

private:
    void startUp();
    void shoot(engine::Vector3 at);
    void walk();
    void rest();
    void stopAgent(bool stopped);
    void hideBarUnlessHit();
};

// The Don's shooting direction for a target at t seen from s: "ShootingLeft", "ShootingRight",
// "ShootingFrontLeft", "ShootingFrontRight" or "Shooting" (within 0.5 on x).
const char* donFacing(engine::Vector3 s, engine::Vector3 t);
