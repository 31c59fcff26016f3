#pragma once
// The stationary leader of the older battle set-up: it watches the nearest object tagged "latenvallen",
// shoots it every Defender1_Shooting_Speed seconds while it is within Defender1_Distance (lowering its
// HealthATTACK and destroying it at 0), and turns its child 0 by a table of where the target stands.

#include "platform/engine/animation.hpp"
#include "platform/engine/engine.hpp"

class MoveCapo : public engine::Component {
public:
    int Defender1_Shooting_Attack = 15;  // damage per shot
    float Defender1_Distance = 5;        // attack distance
    float Defender1_Distance2 = 5;       // its animation is switched on within this distance
    float Defender1_Shooting_Speed = 6;  // seconds between shots

    engine::Handle<engine::GameObject> closest;  // current target
    float afstand = 0;                           // distance to it
    float WaitForNewBullet_Time = 0;             // seconds since the last shot
    float wait2sec = 0;                          // seconds since the first step with a target
    int InAttackVOP = 0;                         // 2 once the start-up delay is over
    int InAttack2 = 0;                           // 1 while the target is within attack distance
    engine::Handle<engine::GameObject> vop;      // object whose animator is driven
    engine::Handle<engine::GameObject> child;    // the leader's child 0, turned to the target

    void start() override;
    void update() override;
    void FindClosestEnemyNIEUW();
};

// Local Euler angles for child 0 with dz = own z - target z and dx = own x - target x; false when no
// row matches (dz = 0 or |dx| = 8).
bool capoFacing(float dz, float dx, engine::Vector3& euler);
