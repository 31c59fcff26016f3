/*
 * Turns short unit descriptions into templates for the attackers, the defenders and the Don. A
 * factory fills a UnitSpec, templateOf keeps a copy in a lambda, and each instantiation runs
 * buildUnit, which makes a container with a moving unit object and a health bar, and under the
 * unit object the figure. The pieces meet through strings: the clips turn figure parts by name,
 * their events name operations for the components on the model, and the controller's parameter
 * names are its interface to the scripts. A renamed part, operation or parameter still compiles,
 * so both ends must change together. The figure comes before the components that point at its
 * weapon tip, renderers and materials.
 */
#include "content/BattleUnits.hpp"

#include <memory>
#include <string>

#include "battle/AttackingCharController.hpp"
#include "battle/CharacterSet.hpp"
#include "battle/DefenceCharController.hpp"
#include "battle/HealthBar.hpp"
#include "battle/HealthDeduction.hpp"
#include "battle/ShotEffects.hpp"
#include "battle/SpawnFlash.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/model.hpp"
#include "platform/engine/particles.hpp"
#include "platform/engine/sound_synth.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"

namespace content {

namespace {

using engine::AnimatedProperty;
using engine::AnimationClip;
using engine::AnimatorController;
using engine::AnimatorParameterType;
using engine::Color;
using engine::GameObject;
using engine::Vector3;

// The weapon decides more than the mesh: Bat and Sword select the swinging attack clip, and Bat
// also selects the two-renderer spawn flash.
enum class Weapon { Pistol, Rifle, Bat, Sword, Revolver };
enum class Hat { None, Cap, TopHat, Cowboy, Fedora, Bandana, Skull };

// What tells one unit from another on the field.
struct Look {
    Color shirt, trousers, skin, hat;
    Hat hatKind = Hat::None;
    Weapon weapon = Weapon::Pistol;
    float scale = 1;  // of the whole figure
    float width = 1;  // of the body
    // Transparent means no tie: figure() draws one when the alpha is above 0.
    Color tie = Color::clear;
};

// The defaults describe an attacker with a pistol that fires bullets, so a factory sets just what
// differs. MarlonSquad, for one, changes nothing but its names and look.
struct UnitSpec {
    std::string name;           // container name
    std::string characterName;  // selects the balance column
    Look look;
    bool attacker = true;
    bool isDon = false;
    // At -1 the unit gets no CharacterSet component. Attackers and the Don keep it; the other
    // defenders use the codes that defenderOfSet() maps back to templates.
    int characterSet = -1;  // defenders: layout code
    // Measured from the container, which the figure's scale does not touch, so a taller figure
    // needs its own value. At scale 1 the top hat ends at 1.52 + 0.42 + 0.23 = 2.17, just under
    // this default.
    float barHeight = 2.3f;
    // Editor values for types outside the balance data.
    float distance = 1.5f, walk = 2, speed = 1.2f, health = 200, damage = 30, multiplier = 1;
    std::string hitOperation = "BulletSound";  // called at the shot moment
    // Also selects the effect component in buildUnit. Empty means neither a second event nor such
    // a component.
    std::string effectOperation = "coltShooting";
};

// An empty child without a mesh, placed in the parent's local space, so it moves, turns and scales
// with the parent.
GameObject& part(GameObject& parent, const std::string& name, Vector3 at) {
    GameObject& o = engine::createObject(name, &parent);
    o.transform().localPosition = at;
    return o;
}

// Material slots of a figure's main renderer (on the model).
enum Slot { kTrousers, kSkinSlot, kHat, kMetal, kWood, kTie, kEyes };

// Heights count from the head pivot, whose face box ends at 0.16. A crown has to start at the
// brim's top: for the top hat 0.42 - 0.46 / 2 = 0.19, which equals 0.17 + 0.04 / 2. Skull adds
// eyes in place of a hat.
void hat(engine::ModelBuilder& m, GameObject& head, const Look& l) {
    switch (l.hatKind) {
        case Hat::Cap:
            m.box("cap", {0.34f, 0.1f, 0.42f}, {0, 0.2f, 0.05f}, kHat, &head);
            break;
        case Hat::TopHat:
            m.cylinder("brim", 0.56f, 0.04f, {0, 0.17f, 0}, kHat, &head);
            m.cylinder("crown", 0.34f, 0.46f, {0, 0.42f, 0}, kHat, &head);
            break;
        case Hat::Cowboy:
            m.cylinder("brim", 0.72f, 0.04f, {0, 0.17f, 0}, kHat, &head);
            m.cylinder("crown", 0.32f, 0.22f, {0, 0.29f, 0}, kHat, &head);
            break;
        case Hat::Fedora:
            m.cylinder("brim", 0.6f, 0.04f, {0, 0.17f, 0}, kHat, &head);
            m.cylinder("crown", 0.34f, 0.2f, {0, 0.28f, 0}, kHat, &head);
            break;
        case Hat::Bandana:
            m.box("bandana", {0.33f, 0.09f, 0.33f}, {0, 0.12f, 0}, kHat, &head);
            break;
        case Hat::Skull:
            m.box("eyes", {0.22f, 0.06f, 0.02f}, {0, 0.02f, 0.16f}, kEyes, &head);
            break;
        case Hat::None:
            break;
    }
}

// Plain pointers into the objects just built; the figure does not own them. The two materials are
// kept so that the spawn flash can be given the originals to put back.
struct Figure {
    GameObject* tip = nullptr;            // the weapon's tip: where shots leave
    engine::Renderer* clothes = nullptr;  // two slots, both the shirt: torso and arms
    engine::Renderer* main = nullptr;     // trousers, skin, hat, weapon
    engine::MaterialRef shirt, trousers;
};

// The figure: legs and arms hang from pivots at the hips and shoulders, which the clips turn.
Figure figure(GameObject& model, const Look& l) {
    Figure f;
    // The whole model is scaled here, so the sizes and positions below are those of a figure at
    // scale 1.
    model.transform().localScale = {l.scale, l.scale, l.scale};
    f.shirt = engine::makeMaterial("shirt", l.shirt);
    f.trousers = engine::makeMaterial("trousers", l.trousers);
    // The order of this list must match the Slot enum, as the boxes pick their material by index.
    // Without a tie its slot still gets a material, the shirt's, so that kEyes stays at index 6.
    engine::ModelBuilder m(
        model, {f.trousers, engine::makeMaterial("skin", l.skin), engine::makeMaterial("hat", l.hat),
                engine::makeMaterial("metal", Color::rgb(50, 50, 55)),
                engine::makeMaterial("wood", Color::rgb(160, 110, 60)),
                engine::makeMaterial("tie", l.tie.a > 0 ? l.tie : l.shirt),
                engine::makeMaterial("eyes", Color::black)});
    f.main = &m.renderer();
    float w = 0.5f * l.width;
    for (int side : {-1, 1}) {
        // The hip height equals the leg's length: a 0.7 box centred 0.35 below the pivot ends at
        // 0, on the ground. Change one and the feet float or sink.
        GameObject& hip = m.pivot(side < 0 ? "legL" : "legR", {side * 0.12f * l.width, 0.7f, 0});
        m.box("leg", {0.17f, 0.7f, 0.2f}, {0, -0.35f, 0}, kTrousers, &hip);
    }
    // The box starts out on the main renderer and is moved to the clothes renderer below. Slot 0
    // therefore ends up meaning the shirt, not kTrousers.
    GameObject& body = m.box("body", {w, 0.66f, 0.3f}, {0, 1.02f, 0}, 0);
    auto& clothes = body.addComponent<engine::Renderer>();
    clothes.materials = {f.shirt, f.shirt};
    f.clothes = &clothes;
    body.getComponent<engine::MeshPart>()->renderer = &clothes;
    // At z 0.16 and 0.02 deep, the tie's back lies on the body's front face at 0.15; further in it
    // would be hidden. It is tied to the main renderer because kTie indexes that renderer's
    // materials.
    if (l.tie.a > 0)
        m.box("tie", {0.08f, 0.4f, 0.02f}, {0, 1.1f, 0.16f}, kTie)
            .getComponent<engine::MeshPart>()
            ->renderer = f.main;
    GameObject& head = m.pivot("head", {0, 1.52f, 0});
    m.box("face", {0.3f, 0.32f, 0.3f}, {0, 0, 0}, kSkinSlot, &head);
    hat(m, head, l);
    GameObject* arms[2];
    for (int side : {-1, 1}) {
        // The shoulder follows the body's width. For the Don w is 0.6, so the pivot is at 0.38 and
        // the arm's inner side at 0.38 - 0.065 = 0.315, just clear of the body's side at 0.3.
        GameObject& shoulder = m.pivot(side < 0 ? "armL" : "armR", {side * (w / 2 + 0.08f), 1.3f, 0});
        // Slot 1 here is the second shirt slot of the clothes renderer, not kSkinSlot, since the
        // part is handed to that renderer.
        m.box("arm", {0.13f, 0.58f, 0.14f}, {0, -0.28f, 0}, 1, &shoulder)
            .getComponent<engine::MeshPart>()
            ->renderer = &clothes;
        arms[side < 0 ? 0 : 1] = &shoulder;
    }
    GameObject& armR = *arms[1];
    // Weapon and tip hang from the right arm, so the attack clips carry both along. Each case must
    // set the tip, because buildUnit dereferences it unchecked; a new weapon needs one too. The
    // tip sits at or near the front end: the rifle's is at 0.3 + 0.4 = 0.7, its tip at 0.72.
    switch (l.weapon) {
        case Weapon::Bat:
            // The cylinder stands upright by default, so it is turned 90 degrees to lie along the
            // forward axis, where the tip is.
            m.cylinder("bat", 0.1f, 0.8f, {0, -0.55f, 0.3f}, kWood, &armR)
                .transform()
                .setLocalEulerAngles({90, 0, 0});
            f.tip = &part(armR, "tip", {0, -0.55f, 0.7f});
            break;
        case Weapon::Sword:
            m.box("sword", {0.05f, 0.05f, 0.75f}, {0, -0.55f, 0.35f}, kMetal, &armR);
            f.tip = &part(armR, "tip", {0, -0.55f, 0.72f});
            break;
        case Weapon::Rifle:
            m.box("gun", {0.07f, 0.09f, 0.8f}, {0, -0.55f, 0.3f}, kMetal, &armR);
            f.tip = &part(armR, "tip", {0, -0.55f, 0.72f});
            break;
        // Shares the pistol's mesh and tip; the two differ in name alone.
        case Weapon::Revolver:
        case Weapon::Pistol:
            m.box("gun", {0.07f, 0.14f, 0.3f}, {0, -0.55f, 0.1f}, kMetal, &armR);
            f.tip = &part(armR, "tip", {0, -0.55f, 0.27f});
            break;
    }
    return f;
}

// Adds the particle system to the given object itself, so whoever refers to the flash refers to
// that object. At speed 3 for 0.12 s a spark gets about 0.36 units far while it shrinks and fades
// out.
engine::ParticleSystem& muzzleFlash(GameObject& at) {
    auto& p = at.addComponent<engine::ParticleSystem>();
    p.burst = 6;
    p.duration = 0.05f;
    p.lifetime = 0.12f;
    p.speed = 3;
    p.direction = Vector3::forward;
    p.spreadAngle = 25;
    p.startSize = 0.18f;
    p.endSize = 0.04f;
    p.startColor = Color::rgb(255, 230, 120);
    p.endColor = {1, 0.5f, 0.1f, 0};
    return p;
}

// A bullet: a short streak with a flash, gone after its flight.
engine::Template bulletTemplate() {
    return engine::Template([](GameObject* parent) -> GameObject& {
        GameObject& b = engine::createObject("Bullet", parent);
        engine::ModelBuilder m(b, {engine::makeMaterial("bullet", Color::rgb(255, 220, 90), false)});
        // Centred half its length ahead, so the streak runs from the bullet's origin at 0 to 0.3
        // and starts at the point where the bullet is placed.
        m.box("streak", {0.04f, 0.04f, 0.3f}, {0, 0, 0.15f});
        auto& flash = muzzleFlash(b);
        auto& k = b.addComponent<KogelScript>();
        // The bullet is its own flash object, because the particle system was added to it just
        // above.
        k.muzzleFlash = &b;
        (void)flash;
        return b;
    });
}

std::shared_ptr<AnimationClip> idleClip() {
    auto c = std::make_shared<AnimationClip>();
    c->name = "Idle";
    c->length = 1.6f;
    // The last key repeats the first, so the breathing can start over without a jump.
    c->key("body", AnimatedProperty::Scale, 0, {1, 1, 1})
        .key("body", AnimatedProperty::Scale, 0.8f, {1, 1.03f, 1})
        .key("body", AnimatedProperty::Scale, 1.6f, {1, 1, 1});
    return c;
}

std::shared_ptr<AnimationClip> walkClip() {
    auto c = std::make_shared<AnimationClip>();
    c->name = "Walk";
    c->length = 0.8f;
    // The factor sets side and strength of the swing. Opposite signs make the legs alternate and
    // each arm go against the leg on its side: at 0 s legL is at 30 and armL at -18 degrees, at
    // 0.4 s they are at -30 and 18.
    for (auto [p, s] : {std::pair{"legL", 1.0f}, {"legR", -1.0f}, {"armL", -0.6f}, {"armR", 0.6f}})
        c->key(p, AnimatedProperty::Rotation, 0, {30 * s, 0, 0})
            .key(p, AnimatedProperty::Rotation, 0.4f, {-30 * s, 0, 0})
            .key(p, AnimatedProperty::Rotation, 0.8f, {30 * s, 0, 0});
    return c;
}

// A shot every second (scaled by "Multiplier"): the arm comes up, the shot goes at 0.5 s.
std::shared_ptr<AnimationClip> shootClip(const UnitSpec& u, const std::string& name, float yaw) {
    auto c = std::make_shared<AnimationClip>();
    c->name = name;
    c->length = 1;
    bool swing = u.look.weapon == Weapon::Bat || u.look.weapon == Weapon::Sword;
    if (swing) {
        // The arm waits raised, sweeps down between 0.45 and 0.55 s and so is mid-sweep when the
        // events come at 0.5 s. Moving these keys means moving the events as well.
        c->key("armR", AnimatedProperty::Rotation, 0, {-150, 0, 0})
            .key("armR", AnimatedProperty::Rotation, 0.45f, {-150, 0, 0})
            .key("armR", AnimatedProperty::Rotation, 0.55f, {-30, 0, 0})
            .key("armR", AnimatedProperty::Rotation, 1, {-150, 0, 0});
    } else {
        // The arm is held level until the events at 0.5 s, then kicks up 20 degrees by 0.6 s as
        // recoil and settles back to the starting pose.
        c->key("armR", AnimatedProperty::Rotation, 0, {-90, 0, 0})
            .key("armR", AnimatedProperty::Rotation, 0.5f, {-90, 0, 0})
            .key("armR", AnimatedProperty::Rotation, 0.6f, {-110, 0, 0})
            .key("armR", AnimatedProperty::Rotation, 1, {-90, 0, 0});
    }
    // The empty name stands for the animated model itself. A single key holds the whole figure at
    // this yaw for the full clip: 0 for the plain shot, another angle for each of the Don's
    // directions.
    c->key("", AnimatedProperty::Rotation, 0, {0, yaw, 0});
    // Every unit has a hit operation. Its name is case-sensitive and has to be one that a
    // component on the model offers.
    c->event(0.5f, u.hitOperation);
    if (!u.effectOperation.empty()) c->event(0.5f, u.effectOperation);
    return c;
}

std::shared_ptr<AnimatorController> controllerFor(const UnitSpec& u) {
    auto ctl = std::make_shared<AnimatorController>();
    for (const char* p : {"Idle", "Walking", "Shooting"}) ctl->addParameter(p, AnimatorParameterType::Bool);
    // Scales the speed of the shooting states, and with it the moment of their events; Idle and
    // Walk keep their own pace.
    ctl->addParameter("Multiplier", AnimatorParameterType::Float, 1);
    ctl->addParameter("direction", AnimatorParameterType::Int);
    ctl->addState("Idle", idleClip());
    ctl->addState("Walk", walkClip());
    if (u.isDon) {
        // Yaw relative to the way the unit faces, negative to the left. Left and right lie at 135
        // degrees, behind the shoulder, while the front pair lies at 45, so the Don can aim around
        // him without his unit object turning.
        const std::pair<const char*, float> dirs[] = {{"ShootingLeft", -135},
                                                      {"ShootingRight", 135},
                                                      {"ShootingFrontLeft", -45},
                                                      {"ShootingFrontRight", 45}};
        for (auto [param, yaw] : dirs) {
            // One string serves as parameter, state and clip name, so a script that sets the bool
            // picks the matching state directly.
            ctl->addParameter(param, AnimatorParameterType::Bool);
            ctl->addState(param, shootClip(u, param, yaw), 1, "Multiplier");
            ctl->addTransition("", param, 0.1f).when(param);
        }
    }
    ctl->addState("Shoot", shootClip(u, "Shoot", 0), 1, "Multiplier");
    // The empty source lets the transition start from whichever state is playing, so the bools
    // alone decide and no state needs exits of its own.
    ctl->addTransition("", "Shoot", 0.1f).when("Shooting");
    ctl->addTransition("", "Walk", 0.15f).when("Walking");
    ctl->addTransition("", "Idle", 0.2f).when("Idle");
    ctl->defaultState = "Idle";
    return ctl;
}

// The bar: a small world canvas above the unit with its image on child 0.
GameObject& healthBarObject(GameObject& container, GameObject& unitObject, const UnitSpec& u) {
    // A child of the container rather than of the unit object, so the bar does not turn with the
    // unit; HealthBar is given the unit and the height instead.
    GameObject& bar = engine::createObject("HealthBar", &container);
    auto& rt = engine::RectTransform::of(bar);
    bar.addComponent<engine::Canvas>(engine::RenderMode::WorldSpace).sortingOrder = -1;
    rt.setSizeDelta({100, 14});
    // Brings the canvas of 100 by 14 down to 1 by 0.14 world units.
    bar.transform().localScale = {0.01f, 0.01f, 0.01f};
    bar.transform().localPosition = {0, u.barHeight, 0};
    auto& back = bar.addComponent<engine::Image>();
    back.color = Color::rgb(20, 20, 20, 200);
    back.raycastTarget = false;
    GameObject& fillObject = engine::createObject("Fill", &bar);
    engine::RectTransform::of(fillObject).stretchToParent(2);
    auto& fill = fillObject.addComponent<engine::Image>();
    fill.sprite = "greenBar";
    fill.raycastTarget = false;
    // The child order matters: the image is child 0 of the bar object.
    auto& hb = bar.addComponent<HealthBar>();
    hb.Parent = &unitObject;
    hb.Height = u.barHeight;
    hb.characterName = u.characterName;
    // Health and damage are the spec's own values, which count for characters that the balance
    // data does not have, such as Colt.
    hb.health = u.health;
    hb.deductionRate = u.damage;
    return bar;
}

GameObject& buildUnit(const UnitSpec& u, GameObject* parent) {
    GameObject& container = engine::createObject(u.name, parent);
    container.transform().localPosition = {0, kGroundY, 0};
    if (!u.attacker) container.transform().setLocalEulerAngles({0, 180, 0});  // defenders face the attackers
    if (u.isDon) container.tag = "Don";

    GameObject& unitObject = engine::createObject(u.name + "Unit", &container);
    // The side is tagged on the unit object, while the Don's extra tag sits on the container; a
    // search by tag therefore returns different levels of the tree.
    unitObject.tag = u.attacker ? "AttackingChar" : "DefendingChar";
    auto& agent = unitObject.addComponent<engine::NavMeshAgent>();
    agent.radius = 0.3f;
    agent.speed = u.speed;
    agent.angularSpeed = 540;
    unitObject.addComponent<engine::AudioSource>();
    auto& sounds = unitObject.addComponent<SoundsCharacter>();
    sounds.dropSounds = {engine::synth::thud()};
    sounds.voiceSounds = {engine::synth::bark(0), engine::synth::bark(1), engine::synth::bark(2)};
    if (u.characterSet >= 0) unitObject.addComponent<CharacterSet>().Character = u.characterSet;

    GameObject& model = engine::createObject("Model", &unitObject);
    Figure fig = figure(model, u.look);
    GameObject& tip = *fig.tip;
    // The animator shares the model with HealthDeduction and the effect components, so that the
    // clips find the parts beneath it and their events reach these components.
    auto& animator = model.addComponent<engine::Animator>();
    animator.controller = controllerFor(u);
    auto& hits = model.addComponent<HealthDeduction>();
    // A second audio source: the one on the unit object is separate from the one the hit sounds
    // play through.
    model.addComponent<engine::AudioSource>();
    hits.audioSource = model.getComponent<engine::AudioSource>();
    hits.clip = engine::synth::batSwing(0);
    hits.clip2 = engine::synth::gunshot(0);
    hits.placeholderShootSound = engine::synth::gunshot(2);
    hits.placeholderShoot2Sound = engine::synth::gunshot(1);
    hits.placeholderShoot3Sound = engine::synth::gunshot(2);
    // The operation's name picks the component with the sounds and effects for it. Any other name,
    // including the empty one, adds none, so a new operation needs a branch here.
    if (u.effectOperation == "coltShooting") {
        auto& gun = model.addComponent<gameSoundsCafespel>();
        gun.shootingArray = {engine::synth::gunshot(0), engine::synth::gunshot(1), engine::synth::gunshot(2)};
        gun.firePoint1 = &tip;
        // The flash has to be on the tip before the gun is used, as muzzleFlash1 refers to the tip
        // object and not to the particle system.
        muzzleFlash(tip);
        gun.muzzleFlash1 = &tip;
        gun.bullet = bulletTemplate();
    } else if (u.effectOperation == "baseballSound") {
        model.addComponent<buffBillSounds>().buffArray = {engine::synth::batSwing(0),
                                                          engine::synth::batSwing(1)};
    }
    // The spawn flash, on the body three levels below the container.
    auto translucent = engine::makeMaterial("spawn", {1, 1, 1, 0.35f});
    if (GameObject* body = model.find("body")) {
        // Bat units hand over both renderers with an original for each; the others just the
        // clothes, so their trousers, head and weapon keep their look. One original is enough
        // there, since both clothes slots hold the shirt.
        if (u.look.weapon == Weapon::Bat) {
            auto& flash = body->addComponent<ChangeMaterialThug>();
            flash.sk1 = fig.clothes;
            flash.sk2 = fig.main;
            flash.transMat1 = translucent;
            flash.orgMat1 = fig.shirt;
            flash.orgMat2 = fig.trousers;
        } else {
            auto& flash = body->addComponent<ChangeMaterial>();
            flash.sk1 = fig.clothes;
            flash.transMat1 = translucent;
            flash.orgMat1 = fig.shirt;
        }
    }

    GameObject& bar = healthBarObject(container, unitObject, u);

    // Landing dust, played when an attacker touches down.
    auto& dust = part(unitObject, "LandingDust", {0, 0.05f, 0});
    // Each grain grows while it fades to nothing within half a second, and the downward pull keeps
    // the cloud low.
    auto& puff = dust.addComponent<engine::ParticleSystem>();
    puff.burst = 14;
    puff.duration = 0.05f;
    puff.lifetime = 0.5f;
    puff.speed = 1.6f;
    puff.spreadAngle = 80;
    puff.gravity = {0, -2, 0};
    puff.startSize = 0.25f;
    puff.endSize = 0.45f;
    puff.startColor = Color::rgb(200, 190, 160, 200);
    puff.endColor = {0.8f, 0.75f, 0.6f, 0};

    // Both controllers get the same spec but use it differently: distance is the attack range of
    // either side, walk belongs to defenders, and the dust is handed to attackers.
    if (u.attacker) {
        auto& c = unitObject.addComponent<AttackingCharController>();
        c.characterName = u.characterName;
        c.AttackDistance = u.distance;
        c.HealthBar = &bar;
        c.particleEffect = &dust;
    } else {
        auto& c = unitObject.addComponent<DefenceCharController>();
        c.characterName = u.characterName;
        c.isDon = u.isDon;
        c.DistanceShoot = u.distance;
        c.DistanceWalk = u.walk;
        c.HealthBar = &bar;
    }
    // Must follow the assignment of the controller, which is what declares this parameter.
    animator.setFloat("Multiplier", u.multiplier);
    return container;
}

// The spec is captured by value: the factories' locals are gone by the time a template is
// instantiated, and every instance is built from the same unchanged copy.
engine::Template templateOf(UnitSpec u) {
    return engine::Template([u](GameObject* parent) -> GameObject& { return buildUnit(u, parent); });
}

const Color kSkin = Color::rgb(225, 180, 140);

UnitSpec buffBill(bool attacker) {
    UnitSpec u;
    u.name = "BuffBill";
    u.characterName = "BuffBill";
    u.look = {Color::rgb(220, 110, 40),
              Color::rgb(60, 60, 90),
              kSkin,
              Color::rgb(200, 40, 40),
              Hat::Bandana,
              Weapon::Bat,
              1.2f,
              1.35f};
    u.attacker = attacker;
    // The codes are those of defenderOfSet(): Colt 0, BuffBill 1, Marlon 2. They have to agree, or
    // a stored layout would bring back another unit.
    u.characterSet = attacker ? -1 : 1;
    u.barHeight = 2.6f;
    // This name and the effect's differ in their capitals and are two separate operations, both
    // called at the moment of the hit.
    u.hitOperation = "BaseBallSound";
    u.effectOperation = "baseballSound";
    return u;
}

UnitSpec colt(bool attacker) {
    UnitSpec u;
    u.name = "Colt";
    u.characterName = "Colt";  // not in the balance data: the values below hold
    u.look = {Color::rgb(190, 150, 60), Color::rgb(110, 70, 40), kSkin, Color::rgb(120, 70, 30), Hat::Cowboy,
              Weapon::Revolver};
    u.attacker = attacker;
    u.characterSet = attacker ? -1 : 0;
    u.distance = 2.2f;
    u.walk = 3;
    u.speed = 1.3f;
    u.health = 180;
    u.damage = 40;
    // Slightly slower than one shot a second: a cycle takes 1 / 0.9 = 1.11 s and the shot goes at
    // about 0.56 s.
    u.multiplier = 0.9f;
    return u;
}

}  // namespace

engine::Template buffBillAttacker() {
    return templateOf(buffBill(true));
}

engine::Template marlonSquadAttacker() {
    UnitSpec u;
    u.name = "MarlonSquad";
    u.characterName = "MarlonSquad";
    u.look = {Color::rgb(60, 120, 210), Color::rgb(40, 60, 120), kSkin, Color::rgb(40, 60, 120), Hat::Cap};
    return templateOf(u);
}

engine::Template blackHatGuyAttacker() {
    UnitSpec u;
    u.name = "BlackHatGuy";
    u.characterName = "BlackHatGuy";
    u.look = {Color::rgb(90, 90, 110),
              Color::rgb(30, 30, 35),
              kSkin,
              Color::rgb(15, 15, 18),
              Hat::TopHat,
              Weapon::Rifle};
    return templateOf(u);
}

engine::Template skeletonArmyAttacker() {
    UnitSpec u;
    u.name = "SkeletonArmy";
    u.characterName = "SkeletonArmy";  // not in the balance data: the values below hold
    Color bone = Color::rgb(235, 235, 220);
    u.look = {bone, bone, bone, bone, Hat::Skull, Weapon::Sword, 0.9f, 0.8f};
    u.distance = 0.8f;
    u.speed = 1.8f;
    u.health = 90;
    u.damage = 45;
    // A cycle takes 1 / 1.4 = 0.71 s with the hit at about 0.36 s, which offsets the low health
    // and the short reach.
    u.multiplier = 1.4f;
    u.hitOperation = "SkeletonAttack";
    u.effectOperation = "";
    return templateOf(u);
}

engine::Template coltAttacker() {
    return templateOf(colt(true));
}

engine::Template coltDefender() {
    return templateOf(colt(false));
}

engine::Template buffBillDefender() {
    return templateOf(buffBill(false));
}

engine::Template marlonDefender() {
    UnitSpec u;
    u.name = "Marlon";
    // The container is called Marlon, but the balance values are those of the attacking
    // MarlonSquad; a change to that column affects both sides.
    u.characterName = "MarlonSquad";
    u.look = {Color::rgb(40, 170, 160), Color::rgb(240, 240, 240), kSkin, Color::rgb(240, 240, 240),
              Hat::Cap};
    u.attacker = false;
    u.characterSet = 2;
    return templateOf(u);
}

// Turns a layout code into its defender. An unknown code, -1 included, gives an empty template, so
// a caller with stored data must be ready for one.
engine::Template defenderOfSet(int characterSet) {
    switch (characterSet) {
        case 0:
            return coltDefender();
        case 1:
            return buffBillDefender();
        case 2:
            return marlonDefender();
        default:
            return {};
    }
}

engine::Template donTemplate() {
    UnitSpec u;
    u.name = "Don";
    u.characterName = "Don";
    u.look = {Color::rgb(35, 35, 40),
              Color::rgb(30, 30, 34),
              Color::rgb(230, 190, 150),
              Color::rgb(20, 20, 24),
              Hat::Fedora,
              Weapon::Pistol,
              1.3f,
              1.2f,
              Color::rgb(180, 30, 40)};
    u.attacker = false;
    // Adds the tag on the container and the four directional shooting states. The Don has no
    // layout code, as he is not part of a stored layout.
    u.isDon = true;
    // His hat ends at (1.52 + 0.28 + 0.1) x 1.3 = 2.47, so the default bar height would cut
    // through it.
    u.barHeight = 2.9f;
    // Replaces just the hit operation; the effect stays coltShooting, so he still gets the gun
    // component with its flash and bullets.
    u.hitOperation = "PlaceholderShoot";
    return templateOf(u);
}

}  // namespace content
