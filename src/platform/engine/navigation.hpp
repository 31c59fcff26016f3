#pragma once
// Navigation: a walkable surface built with Recast, and agents steered over it by Detour's crowd.
//
//   NavMeshSurface  on the ground object: the walkable rectangle `size` in its object's x/z plane
//                   (world transform applied), less every NavMeshObstacle of the same scene. Built the
//                   first time anything asks for it after the scene is built; build() builds it again
//                   (after obstacles moved, say). Agents keep their place and destination over a rebuild.
//   NavMeshObstacle a box (center, size in its object's local space, oriented with the object) cut out of
//                   the surfaces it stands on; walkers keep their radius (surface.agentRadius) away.
//   NavMeshAgent    moves its object over the surface under it, in the engine's motion step (engine.hpp:
//                   after routines, before late steps) by the scaled frame time:
//                     setDestination(p)    plans the path at once, so remainingDistance() is right in the
//                                          same frame; false when the agent is off or has no surface
//                     remainingDistance()  path length left along the corridor to the destination
//                                          (0 with no destination); world units
//                     stoppingDistance     the agent halts once remainingDistance() <= this (coming to
//                                          rest a hair inside it), whatever the frame time; an
//                                          unreachable destination: at the nearest reachable point
//                     isStopped            while true the agent keeps its path but does not move
//                     enabled off          the agent lets go: the object stays where it is, nothing steers
//                                          it, the destination is forgotten. On again: the object snaps to
//                                          the nearest point of the surface in the next motion step (or at
//                                          once when the agent is asked something)
//                   Agents keep `radius` apart from each other: they steer round one another (looking
//                   half a second ahead) and are pushed apart where they touch; a walker still walks up
//                   to the unit it is after at full speed.
//                   Moving the object (or its parent) from code moves the agent there (snapped).
//                   An agent whose object has no surface within reach stays put and logs that once.
//
// Everything is deterministic: the same frame times give the same paths and positions.

#include <memory>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/registry.hpp"

class dtPathCorridor;

namespace engine {

class NavMeshAgent;
struct NavSurfaceData;  // Recast/Detour state of a built surface

class NavMeshSurface : public Component, public Registered<NavMeshSurface> {
public:
    NavMeshSurface();
    ~NavMeshSurface() override;

    Vector2 size{20, 20};  // walkable rectangle along the object's x and z, centred on center [Limits: > 0]
    Vector3 center;        // local offset of the rectangle's centre
    float agentRadius = 0.5f;  // clearance kept from edges and obstacles, world units [Limits: >= 0]
    float agentHeight = 2;     // headroom an agent needs [Limits: > 0]
    float maxClimb = 0.4f;     // step height an agent walks up [Limits: >= 0]
    float cellSize = 0.1f;     // horizontal resolution of the build, world units [Limits: > 0]

    bool build();                      // (re)builds now; false when nothing walkable is left (logged)
    bool isBuilt() const;              // built and not made stale by build() failing
    void markDirty();                  // rebuild the next time it is needed
    std::size_t polygonCount() const;  // polygons of the built surface, 0 when not built

    // Nearest point of the surface within `reach` (half extents, world units) of p; false when none.
    bool nearestPoint(Vector3 p, Vector3& out, Vector3 reach = {2, 4, 2});
    // Length of the shortest path from a to b over the surface; negative when there is none.
    float pathLength(Vector3 a, Vector3 b);

    // Advances every agent of every surface by dt scaled seconds. The engine's motion step calls it.
    static void stepAll(float dt);

    void onDisable() override;

private:
    friend class NavMeshAgent;
    bool ensureBuilt();
    void detachAll();
    void step(float dt);
    std::unique_ptr<NavSurfaceData> data_;
    bool dirty_ = true;
    bool failedLogged_ = false;
    std::vector<NavMeshAgent*> agents_;  // attached, in attach order
};

class NavMeshObstacle : public Component, public Registered<NavMeshObstacle> {
public:
    Vector3 center;               // local
    Vector3 size = Vector3::one;  // local, full edge lengths
};

class NavMeshAgent : public Component, public Registered<NavMeshAgent> {
public:
    NavMeshAgent();
    ~NavMeshAgent() override;

    float speed = 3.5f;          // top speed, world units per second [Limits: >= 0]
    float acceleration = 8;      // world units per second squared [Limits: > 0]
    float angularSpeed = 360;    // turn towards the walking direction, degrees per second
    bool updateRotation = true;  // turn the object to face where it walks
    float stoppingDistance = 0;  // world units [Limits: >= 0]
    float radius = 0.5f;         // kept from other agents, world units [Limits: > 0]
    float height = 2;            // world units [Limits: > 0]
    float baseOffset = 0;        // the object stands this far above the surface
    bool isStopped = false;      // holds the agent where it is without forgetting the path

    bool setDestination(Vector3 target);  // plans at once; false when off or without a surface
    void resetPath();                     // forgets the destination
    bool hasPath() const { return hasDestination_; }
    Vector3 destination() const { return destination_; }  // the reachable end of the path
    float remainingDistance();                            // path length left; 0 without a destination
    Vector3 velocity() const;                             // world units per second, this frame
    bool isOnNavMesh();                                   // attached to a surface
    NavMeshSurface* surface() const { return surface_; }
    // Moves the agent (and its object) to the surface point nearest p; false when there is none.
    bool warp(Vector3 p);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class NavMeshSurface;
    bool ensureAttached();
    bool attachTo(NavMeshSurface& s, Vector3 snapped);
    void detach();
    bool replan();
    void follow(Vector3 pos);
    void syncFromObject();  // the object (or a parent) was moved by code: the agent goes there
    void writeObject(Vector3 p);
    std::unique_ptr<dtPathCorridor> corridor_;  // the planned path, start to destination
    int crowdIndex_ = -1;
    NavMeshSurface* surface_ = nullptr;
    Vector3 destination_;
    Vector3 written_;  // world position the agent last gave its object
    bool hasDestination_ = false;
    bool partial_ = false;  // the destination cannot be reached; the path ends nearest to it
    bool remainingDirty_ = true;
    float remaining_ = 0;
    bool noSurfaceLogged_ = false;
};

}  // namespace engine
