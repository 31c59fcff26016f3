#pragma once
// A small battle world for the battle's tests: an engine with a fixed frame time and seed, the
// shipped unit balance, a walkable ground at the field's height and a camera looking down on it.

#include <gtest/gtest.h>

#include "battle/BattleRecorder.hpp"
#include "battle/Elixir_Manager.hpp"
#include "battle/Kaarten_ManagerDYN.hpp"
#include "battle/Spawner.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "content/BattleUnits.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/random.hpp"
#include "state/GameDataStats.hpp"
#include "support/shared_state.hpp"

namespace battletest {

// The balance of data/GameStats.json (the Don's fixed three included).
inline void shippedBalance() {
    using G = GameDataStats;
    G::hpDon = 340, G::apDon = 103, G::asDon = 0.56f, G::rsDon = 1.6f, G::rwDon = 1.6f, G::wsDon = 2;
    G::hpBuffBill = 520, G::apBuffBill = 62, G::asBuffBill = 0.8f, G::rsBuffBill = 0.9f, G::rwBuffBill = 1.4f,
    G::wsBuffBill = 1.2f;
    G::hpMarlonSquad = 150, G::apMarlonSquad = 34, G::asMarlonSquad = 1.25f, G::rsMarlonSquad = 1.4f,
    G::rwMarlonSquad = 2, G::wsMarlonSquad = 1.7f;
    G::hpBlackHatGuy = 120, G::apBlackHatGuy = 140, G::asBlackHatGuy = 0.45f, G::rsBlackHatGuy = 2.8f,
    G::rwBlackHatGuy = 1, G::wsBlackHatGuy = 0.5f;
}

struct BattleWorld : ::testing::Test {
    engine::Engine engine;
    float dt = 1.0f / 60;

    void SetUp() override {
        testsupport::resetSharedState();
        engine::Input::reset();
        engine::Random::global().seed(7);
        engine::Time::timeScale = 1;
        shippedBalance();
        Spawner::instance = nullptr;
        UIScript::instance = nullptr;
        Kaarten_ManagerDYN::begin = 0;
        Elixir_Manager::elixirs = 0;
        BattleRecorder::instance = nullptr;
        // Parts of the battle on their own (no recorder) run at once; a whole battle scene waits for
        // its defence to be placed.
        SpawningDefence::layoutPlacedSTATIC = true;
    }
    void TearDown() override { engine::Time::timeScale = 1; }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
    void seconds(float s) { frames(static_cast<int>(s / dt + 0.5f)); }

    // The whole battle scene against the default layout (given, so nothing is read), run until the
    // battle runs: cards can be played and the clocks count from the next frame.
    template <class Build>
    void loadBattle(Build build) {
        SpawningDefence::providedLayout = std::vector<CharacterPosition>{};
        engine::scenes().add("Aanval30", build);
        engine::scenes().loadNow("Aanval30", engine::LoadMode::Single);
        for (int i = 0; i < 10 && !BattleRecorder::running(); ++i) frames(1);
        ASSERT_TRUE(BattleRecorder::running());
    }

    // A walkable field of 10 x 24 at the battle's ground height.
    engine::NavMeshSurface& ground() {
        auto& g = engine::createObject("Ground");
        g.transform().localPosition = {0, content::kGroundY, 0};
        auto& s = g.addComponent<engine::NavMeshSurface>();
        s.size = {10, 24};
        s.agentRadius = 0.3f;
        return s;
    }
    engine::Camera& camera() {
        auto& o = engine::createObject("Camera");
        o.tag = "MainCamera";
        o.transform().localPosition = {0, 12, -15.5f};
        o.transform().setLocalEulerAngles({58, 0, 0});
        return o.addComponent<engine::Camera>();
    }
    // A copy of a unit template at the top of the scene, standing at (x, ground, z).
    engine::GameObject& place(const engine::Template& t, float x, float z) {
        return t.instantiate({x, content::kGroundY, z}, engine::Quaternion::identity());
    }
};

}  // namespace battletest
