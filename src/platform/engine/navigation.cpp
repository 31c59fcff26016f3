#include "platform/engine/navigation.hpp"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/log.hpp"
#include "platform/engine/object.hpp"

namespace engine {

namespace {

constexpr int kMaxPath = 256;      // polygons in a planned corridor
constexpr int kMaxStraight = 64;   // corners summed for the remaining distance
constexpr float kMoved = 1e-3f;    // an object further than this from where the agent put it was moved
constexpr float kMargin = 0.005f;  // an agent comes to rest this far inside its stopping distance
constexpr float kSnap = 0.05f;     // this close to its goal, an agent finishes the way straight on

struct NavMeshDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};
struct CrowdDeleter {
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

const float* f3(const Vector3& v) {
    return &v.x;
}
Vector3 v3(const float* p) {
    return {p[0], p[1], p[2]};
}

// Owning wrappers round Recast's build products.
template <class T, void (*Free)(T*)>
struct RcPtr {
    T* p;
    explicit RcPtr(T* ptr) : p(ptr) {}
    ~RcPtr() { Free(p); }
    RcPtr(const RcPtr&) = delete;
    RcPtr& operator=(const RcPtr&) = delete;
    T& operator*() const { return *p; }
    T* operator->() const { return p; }
};

}  // namespace

struct NavSurfaceData {
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    int capacity = 0;     // agents the crowd can hold
    float maxRadius = 0;  // largest agent radius the crowd was made for
    std::size_t polygons = 0;
    dtQueryFilter filter;
    dtPolyRef path[kMaxPath];
    float straight[kMaxStraight * 3];

    bool makeCrowd(int agents, float radius) {
        crowd.reset(dtAllocCrowd());
        if (!crowd || !crowd->init(agents, radius, mesh.get())) return false;
        capacity = agents;
        maxRadius = radius;
        // One avoidance setting for every agent: medium sampling (a tight group walks at ~93% of its
        // speed; 100 agents cost well under a millisecond a frame, see bench/motion_crowd).
        dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
        p.velBias = 0.5f;
        p.adaptiveDivs = 7;
        p.adaptiveRings = 2;
        p.adaptiveDepth = 2;
        // Look 0.5 s ahead (not 2.5): a walker slows for a unit in its way only when about to touch it,
        // so it still walks up to the unit it is after at full speed.
        p.horizTime = 0.5f;
        crowd->setObstacleAvoidanceParams(0, &p);
        return true;
    }

    bool nearest(Vector3 p, Vector3 reach, dtPolyRef& ref, Vector3& out) const {
        ref = 0;
        float pt[3];
        if (dtStatusFailed(query->findNearestPoly(f3(p), f3(reach), &filter, &ref, pt)) || !ref) return false;
        out = v3(pt);
        return true;
    }
};

// ---- NavMeshSurface ----

NavMeshSurface::NavMeshSurface() = default;

NavMeshSurface::~NavMeshSurface() {
    detachAll();
}

bool NavMeshSurface::isBuilt() const {
    return data_ != nullptr;
}

void NavMeshSurface::markDirty() {
    dirty_ = true;
}

std::size_t NavMeshSurface::polygonCount() const {
    return data_ ? data_->polygons : 0;
}

void NavMeshSurface::onDisable() {
    detachAll();
}

void NavMeshSurface::detachAll() {
    auto list = agents_;
    for (NavMeshAgent* a : list) a->detach();
    agents_.clear();
}

bool NavMeshSurface::ensureBuilt() {
    if (dirty_) build();
    return data_ != nullptr;
}

bool NavMeshSurface::build() {
    dirty_ = false;
    // Agents keep their place and destination over the rebuild.
    struct Keep {
        NavMeshAgent* agent;
        bool hasDestination;
        Vector3 destination;
    };
    std::vector<Keep> keep;
    for (NavMeshAgent* a : agents_) keep.push_back({a, a->hasDestination_, a->destination_});
    detachAll();
    data_.reset();

    Matrix4x4 m = transform().localToWorld();
    float hx = size.x / 2, hz = size.y / 2;
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    auto vertex = [&](Vector3 p) {
        verts.insert(verts.end(), {p.x, p.y, p.z});
        return static_cast<int>(verts.size() / 3 - 1);
    };
    auto tri = [&](int a, int b, int c, unsigned char area) {
        tris.insert(tris.end(), {a, b, c});
        areas.push_back(area);
    };
    int g0 = vertex(m.multiplyPoint3x4(center + Vector3{-hx, 0, -hz}));
    int g1 = vertex(m.multiplyPoint3x4(center + Vector3{hx, 0, -hz}));
    int g2 = vertex(m.multiplyPoint3x4(center + Vector3{hx, 0, hz}));
    int g3 = vertex(m.multiplyPoint3x4(center + Vector3{-hx, 0, hz}));
    tri(g0, g2, g1, RC_WALKABLE_AREA);
    tri(g0, g3, g2, RC_WALKABLE_AREA);
    float bmin[3], bmax[3];
    rcCalcBounds(verts.data(), 4, bmin, bmax);
    bmax[1] = std::max(bmax[1], bmin[1]) + agentHeight;

    // Obstacles of this scene as solid boxes, rasterised after the ground so that where they stand
    // taller than a step their top (unwalkable) wins over the ground.
    for (NavMeshObstacle* o : Registered<NavMeshObstacle>::all()) {
        if (o->destroyed() || !o->isActiveAndEnabled() || o->gameObject().scene() != gameObject().scene())
            continue;
        Matrix4x4 om = o->transform().localToWorld();
        Vector3 h = o->size * 0.5f;
        int base = static_cast<int>(verts.size() / 3);
        for (int i = 0; i < 8; ++i) {
            Vector3 c{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z};
            Vector3 w = om.multiplyPoint3x4(o->center + c);
            vertex(w);
            bmax[1] = std::max(bmax[1], w.y);
            bmin[1] = std::min(bmin[1], w.y);
        }
        static const int kBox[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                        {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
        for (auto& t : kBox) tri(base + t[0], base + t[1], base + t[2], RC_NULL_AREA);
    }
    bmin[1] -= 1;
    bmax[1] += 1;

    rcConfig cfg{};
    cfg.cs = std::max(cellSize, 0.01f);
    cfg.ch = 0.05f;
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    cfg.walkableSlopeAngle = 45;
    cfg.walkableHeight = static_cast<int>(std::ceil(agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 4;
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;

    auto fail = [&](const char* what) {
        if (!failedLogged_) log::warnf("NavMeshSurface \"{}\": {}", gameObject().name, what);
        failedLogged_ = true;
        return false;
    };
    if (cfg.width <= 0 || cfg.height <= 0 || size.x <= 0 || size.y <= 0)
        return fail("the walkable area is empty");

    rcContext ctx(false);
    RcPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("out of memory building the surface");
    if (!rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), tris.data(),
                              areas.data(), static_cast<int>(areas.size()), *solid, cfg.walkableClimb))
        return fail("could not rasterise the ground");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("could not build walkable regions");
    RcPtr<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("could not trace the walkable outline");
    RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) || pmesh->npolys == 0)
        return fail("nothing walkable is left after the obstacles");
    RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return fail("could not build surface heights");
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = agentHeight;
    params.walkableRadius = agentRadius;
    params.walkableClimb = maxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* navData = nullptr;
    int navSize = 0;
    if (!dtCreateNavMeshData(&params, &navData, &navSize)) return fail("could not make the navigation data");

    auto data = std::make_unique<NavSurfaceData>();
    data->mesh.reset(dtAllocNavMesh());
    if (!data->mesh || dtStatusFailed(data->mesh->init(navData, navSize, DT_TILE_FREE_DATA))) {
        if (data->mesh == nullptr) dtFree(navData);
        return fail("could not load the navigation data");
    }
    data->query.reset(dtAllocNavMeshQuery());
    if (!data->query || dtStatusFailed(data->query->init(data->mesh.get(), 2048)))
        return fail("could not make a path finder");
    float largest = 0.5f;
    for (auto& k : keep) largest = std::max(largest, k.agent->radius);
    if (!data->makeCrowd(std::max<int>(64, static_cast<int>(keep.size()) * 2), std::max(largest, 1.0f)))
        return fail("could not make the crowd");
    data->polygons = static_cast<std::size_t>(pmesh->npolys);
    data_ = std::move(data);
    failedLogged_ = false;

    for (auto& k : keep) {
        Vector3 snapped;
        dtPolyRef ref;
        if (!k.agent->isActiveAndEnabled()) continue;
        if (!data_->nearest(k.agent->transform().position(), {2, 4, 2}, ref, snapped)) continue;
        k.agent->attachTo(*this, snapped);
        if (k.hasDestination) k.agent->setDestination(k.destination);
    }
    return true;
}

bool NavMeshSurface::nearestPoint(Vector3 p, Vector3& out, Vector3 reach) {
    dtPolyRef ref;
    return ensureBuilt() && data_->nearest(p, reach, ref, out);
}

float NavMeshSurface::pathLength(Vector3 a, Vector3 b) {
    if (!ensureBuilt()) return -1;
    dtPolyRef ra, rb;
    Vector3 pa, pb;
    if (!data_->nearest(a, {2, 4, 2}, ra, pa) || !data_->nearest(b, {2, 4, 2}, rb, pb)) return -1;
    int n = 0;
    data_->query->findPath(ra, rb, f3(pa), f3(pb), &data_->filter, data_->path, &n, kMaxPath);
    if (n == 0 || data_->path[n - 1] != rb) return -1;
    int corners = 0;
    data_->query->findStraightPath(f3(pa), f3(pb), data_->path, n, data_->straight, nullptr, nullptr,
                                   &corners, kMaxStraight);
    float length = 0;
    for (int i = 1; i < corners; ++i)
        length += dtVdist(&data_->straight[(i - 1) * 3], &data_->straight[i * 3]);
    return length;
}

void NavMeshSurface::stepAll(float dt) {
    for (NavMeshSurface* s : Registered<NavMeshSurface>::all())
        if (!s->destroyed() && s->isActiveAndEnabled()) s->ensureBuilt();
    // Agents switched on (or new) since the last step find their surface now, in creation order.
    for (NavMeshAgent* a : Registered<NavMeshAgent>::all())
        if (!a->destroyed() && a->crowdIndex_ < 0 && a->isActiveAndEnabled()) a->ensureAttached();
    if (dt <= 0) return;
    for (NavMeshSurface* s : Registered<NavMeshSurface>::all())
        if (!s->destroyed() && s->data_ && !s->agents_.empty()) s->step(dt);
}

void NavMeshSurface::step(float dt) {
    dtCrowd& crowd = *data_->crowd;
    struct Before {
        Vector3 pos;
        float remaining, goal;
        bool moving;
    };
    std::vector<Before> before(agents_.size());
    for (std::size_t i = 0; i < agents_.size(); ++i) {
        NavMeshAgent& a = *agents_[i];
        dtCrowdAgent* ag = crowd.getEditableAgent(a.crowdIndex_);
        a.syncFromObject();
        float remaining = a.remainingDistance();
        // Where it comes to rest: a hair inside the stopping distance, so that a caller comparing the
        // remaining distance with the stopping distance sees it as arrived.
        float goal = std::max(a.stoppingDistance - kMargin, 0.0f);
        bool moving = a.hasDestination_ && !a.isStopped && a.speed > 0 && remaining > a.stoppingDistance;
        Vector3 vel;
        if (moving) {
            // Steers straight at the next corner of the path; the crowd adds avoidance and keeps it on
            // the surface. Speed: the top speed, less near the goal so that it can brake in time and
            // never steps past it in one frame.
            float corner[3 * 2];
            unsigned char flags[2];
            dtPolyRef refs[2];
            int n = a.corridor_->findCorners(corner, flags, refs, 2, data_->query.get(), &data_->filter);
            Vector3 dir = n > 0 ? v3(corner) - v3(ag->npos) : Vector3{};
            dir.y = 0;
            float d = remaining - goal;
            float want = std::min({a.speed, std::sqrt(2 * std::max(a.acceleration, 1e-3f) * d), d / dt});
            if (dir.sqrMagnitude() < 1e-10f)
                moving = false;
            else
                vel = dir.normalized() * want;
        }
        dtCrowdAgentParams p = ag->params;
        p.radius = a.radius;
        p.height = a.height;
        p.maxAcceleration = std::max(a.acceleration, 1e-3f);
        p.maxSpeed = moving ? a.speed : 0;
        crowd.updateAgentParameters(a.crowdIndex_, &p);
        crowd.requestMoveVelocity(a.crowdIndex_, f3(vel));
        if (!moving) {
            dtVset(ag->vel, 0, 0, 0);
            dtVset(ag->dvel, 0, 0, 0);
        }
        before[i] = {v3(ag->npos), remaining, goal, moving};
    }

    crowd.update(dt, nullptr);

    for (std::size_t i = 0; i < agents_.size(); ++i) {
        NavMeshAgent& a = *agents_[i];
        dtCrowdAgent* ag = crowd.getEditableAgent(a.crowdIndex_);
        a.remainingDirty_ = true;
        a.follow(v3(ag->npos));
        if (before[i].moving) {
            float now = a.remainingDistance();
            const Before& b = before[i];
            // Stepped past the goal (still braking from speed): back along this frame's move to where
            // the path left equals the goal, and halt there.
            if (now < b.goal - kMargin) {
                float span = b.remaining - now;
                float f = span > 1e-6f ? std::clamp((b.remaining - b.goal) / span, 0.0f, 1.0f) : 0;
                Vector3 back = Vector3::lerpUnclamped(b.pos, v3(ag->npos), f);
                ag->corridor.movePosition(f3(back), data_->query.get(), &data_->filter);
                dtVcopy(ag->npos, ag->corridor.getPos());
                a.follow(v3(ag->npos));
                now = -1;
            }
            // A hair short (avoidance keeps a walker off the surface's edge, where an unreachable
            // destination's path ends): the last bit straight on, so that it does arrive.
            if (now > a.stoppingDistance && now - b.goal < kSnap) {
                float corner[3 * 2];
                unsigned char flags[2];
                dtPolyRef refs[2];
                int n = a.corridor_->findCorners(corner, flags, refs, 2, data_->query.get(), &data_->filter);
                Vector3 to = n > 0 ? v3(corner) - v3(ag->npos) : Vector3{};
                to.y = 0;
                if (to.magnitude() >= now - b.goal - 1e-5f) {
                    Vector3 there = v3(ag->npos) + to.normalized() * (now - b.goal);
                    ag->corridor.movePosition(f3(there), data_->query.get(), &data_->filter);
                    dtVcopy(ag->npos, ag->corridor.getPos());
                    a.follow(v3(ag->npos));
                    a.remainingDirty_ = true;
                    now = a.remainingDistance();
                }
            }
            if (now <= a.stoppingDistance) dtVset(ag->vel, 0, 0, 0);
            a.remainingDirty_ = true;
        }
        a.writeObject(v3(ag->npos));
        Vector3 vel = v3(ag->vel);
        vel.y = 0;
        if (a.updateRotation && vel.sqrMagnitude() > 1e-4f) {
            Quaternion to = Quaternion::lookRotation(vel);
            a.transform().setRotation(
                Quaternion::rotateTowards(a.transform().rotation(), to, a.angularSpeed * dt));
        }
    }
}

// ---- NavMeshAgent ----

NavMeshAgent::NavMeshAgent() : corridor_(std::make_unique<dtPathCorridor>()) {
    corridor_->init(kMaxPath);
}

NavMeshAgent::~NavMeshAgent() {
    detach();
}

void NavMeshAgent::onEnable() {
    // Attaching waits for the next motion step or the first question, so that a surface made later in
    // the same build is there to be found.
}

void NavMeshAgent::onDisable() {
    detach();
    hasDestination_ = false;
    remaining_ = 0;
}

void NavMeshAgent::onDestroy() {
    detach();
}

void NavMeshAgent::detach() {
    if (surface_) {
        if (surface_->data_ && crowdIndex_ >= 0) surface_->data_->crowd->removeAgent(crowdIndex_);
        auto& list = surface_->agents_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    surface_ = nullptr;
    crowdIndex_ = -1;
    remainingDirty_ = true;
}

bool NavMeshAgent::isOnNavMesh() {
    return ensureAttached();
}

bool NavMeshAgent::ensureAttached() {
    if (surface_ && crowdIndex_ >= 0) {
        if (!surface_->dirty_) return true;
        surface_->ensureBuilt();  // a rebuild re-attaches its agents
        if (surface_ && crowdIndex_ >= 0) return true;
    }
    if (destroyed() || !isActiveAndEnabled()) return false;
    Vector3 at = transform().position() - Vector3{0, baseOffset, 0};
    NavMeshSurface* best = nullptr;
    Vector3 bestPoint;
    float bestDistance = 0;
    for (NavMeshSurface* s : Registered<NavMeshSurface>::all()) {
        if (s->destroyed() || !s->isActiveAndEnabled() || !s->ensureBuilt()) continue;
        dtPolyRef ref;
        Vector3 p;
        if (!s->data_->nearest(at, {2, 4, 2}, ref, p)) continue;
        float d = Vector3::distance(at, p);
        if (!best || d < bestDistance) best = s, bestPoint = p, bestDistance = d;
    }
    if (!best) {
        if (!noSurfaceLogged_)
            log::warnf("NavMeshAgent on \"{}\": no navigation surface under it; it stays where it is",
                       gameObject().name);
        noSurfaceLogged_ = true;
        return false;
    }
    return attachTo(*best, bestPoint);
}

bool NavMeshAgent::attachTo(NavMeshSurface& s, Vector3 snapped) {
    NavSurfaceData& d = *s.data_;
    dtCrowd* crowd = d.crowd.get();
    // A full crowd (or a wider agent than it was made for) is made again, larger, with everyone in it.
    if (static_cast<int>(s.agents_.size()) >= d.capacity || radius > d.maxRadius) {
        struct Keep {
            NavMeshAgent* agent;
            Vector3 pos, vel;
            bool hasDestination;
            Vector3 destination;
        };
        std::vector<Keep> keep;
        for (NavMeshAgent* a : s.agents_) {
            const dtCrowdAgent* ag = crowd->getAgent(a->crowdIndex_);
            keep.push_back({a, v3(ag->npos), v3(ag->vel), a->hasDestination_, a->destination_});
            a->crowdIndex_ = -1;
        }
        s.agents_.clear();
        if (!d.makeCrowd(std::max(d.capacity * 2, 64), std::max(d.maxRadius, radius))) return false;
        for (auto& k : keep) {
            k.agent->attachTo(s, k.pos);
            dtVcopy(d.crowd->getEditableAgent(k.agent->crowdIndex_)->vel, f3(k.vel));
            if (k.hasDestination) k.agent->setDestination(k.destination);
        }
        crowd = d.crowd.get();
    }
    dtCrowdAgentParams p{};
    p.radius = radius;
    p.height = height;
    p.maxAcceleration = std::max(acceleration, 1e-3f);
    p.maxSpeed = 0;
    p.collisionQueryRange = radius * 12;
    p.pathOptimizationRange = radius * 30;
    // Avoidance steers round neighbours and collisions keep them apart. No separation: it pushes
    // within the whole query range, so a walker could never come close to a unit it walks up to.
    p.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 0;
    p.userData = this;
    int index = crowd->addAgent(f3(snapped), &p);
    if (index < 0) return false;
    crowdIndex_ = index;
    surface_ = &s;
    s.agents_.push_back(this);
    remainingDirty_ = true;
    const dtCrowdAgent* ag = crowd->getAgent(index);
    corridor_->reset(ag->corridor.getFirstPoly(), ag->npos);
    writeObject(v3(ag->npos));
    return true;
}

void NavMeshAgent::writeObject(Vector3 p) {
    transform().setPosition(p + Vector3{0, baseOffset, 0});
    written_ = transform().position();
}

bool NavMeshAgent::warp(Vector3 p) {
    if (!ensureAttached()) return false;
    NavSurfaceData& d = *surface_->data_;
    dtPolyRef ref;
    Vector3 snapped;
    if (!d.nearest(p - Vector3{0, baseOffset, 0}, {2, 4, 2}, ref, snapped)) return false;
    dtCrowdAgent* ag = d.crowd->getEditableAgent(crowdIndex_);
    ag->corridor.reset(ref, f3(snapped));
    dtVcopy(ag->npos, f3(snapped));
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->dvel, 0, 0, 0);
    ag->boundary.reset();
    ag->topologyOptTime = 0;
    ag->ncorners = 0;
    corridor_->reset(ref, f3(snapped));
    writeObject(snapped);
    return hasDestination_ ? replan() : true;
}

void NavMeshAgent::follow(Vector3 pos) {
    // The crowd moved the agent; the path's start follows. Pushed off the path by a neighbour: plan
    // again from where it is.
    if (!hasDestination_) return;
    NavSurfaceData& d = *surface_->data_;
    corridor_->movePosition(f3(pos), d.query.get(), &d.filter);
    if (Vector3::distance(v3(corridor_->getPos()), pos) > 0.01f) replan();
}

void NavMeshAgent::syncFromObject() {
    if (surface_ && Vector3::distance(transform().position(), written_) > kMoved)
        warp(transform().position());
}

bool NavMeshAgent::setDestination(Vector3 target) {
    if (!ensureAttached()) return false;
    syncFromObject();
    NavSurfaceData& d = *surface_->data_;
    dtPolyRef endRef;
    Vector3 end;
    if (!d.nearest(target, {2, 4, 2}, endRef, end)) return false;
    bool samePoly =
        hasDestination_ && !partial_ && corridor_->getPathCount() > 0 && corridor_->getLastPoly() == endRef;
    destination_ = end;
    hasDestination_ = true;
    remainingDirty_ = true;
    if (samePoly) {
        // The target moved within the polygon the path ends in: slide the end, keep the path.
        corridor_->moveTargetPosition(f3(end), d.query.get(), &d.filter);
        return true;
    }
    return replan();
}

bool NavMeshAgent::replan() {
    NavSurfaceData& d = *surface_->data_;
    const dtCrowdAgent* ag = d.crowd->getAgent(crowdIndex_);
    remainingDirty_ = true;
    dtPolyRef endRef;
    Vector3 end;
    int n = 0;
    dtPolyRef startRef = ag->corridor.getFirstPoly();
    if (d.nearest(destination_, {2, 4, 2}, endRef, end))
        d.query->findPath(startRef, endRef, ag->npos, f3(end), &d.filter, d.path, &n, kMaxPath);
    corridor_->reset(startRef, ag->npos);
    if (n == 0) {
        hasDestination_ = false;
        return false;
    }
    partial_ = d.path[n - 1] != endRef;
    if (partial_) {
        // Unreachable: the path ends at the nearest point it can reach.
        float closest[3];
        d.query->closestPointOnPoly(d.path[n - 1], f3(end), closest, nullptr);
        end = v3(closest);
    }
    destination_ = end;
    corridor_->setCorridor(f3(end), d.path, n);
    return true;
}

void NavMeshAgent::resetPath() {
    hasDestination_ = false;
    remaining_ = 0;
    remainingDirty_ = true;
}

float NavMeshAgent::remainingDistance() {
    if (!hasDestination_ || !surface_ || crowdIndex_ < 0) return 0;
    syncFromObject();
    if (!remainingDirty_) return remaining_;
    NavSurfaceData& d = *surface_->data_;
    int corners = 0;
    d.query->findStraightPath(corridor_->getPos(), corridor_->getTarget(), corridor_->getPath(),
                              corridor_->getPathCount(), d.straight, nullptr, nullptr, &corners,
                              kMaxStraight);
    float length = 0;
    for (int i = 1; i < corners; ++i) length += dtVdist(&d.straight[(i - 1) * 3], &d.straight[i * 3]);
    remaining_ = length < 1e-4f ? 0 : length;  // at the destination, give or take rounding
    remainingDirty_ = false;
    return remaining_;
}

Vector3 NavMeshAgent::velocity() const {
    if (!surface_ || crowdIndex_ < 0) return {};
    return v3(surface_->data_->crowd->getAgent(crowdIndex_)->vel);
}

}  // namespace engine
