/*
 * Turns a flat rectangle, less the obstacle boxes standing in the same scene, into a Detour mesh
 * with its path query and crowd, and answers nearest-point and path-length questions on it.
 * Building is lazy: a dirty mark only sets a flag, and the next question triggers the rebuild. A
 * rebuild detaches the agents, drops the old state, runs the Recast stages in order and stores the
 * result in data_ only once it is complete, then puts the agents back. After a failed build data_
 * stays null and questions get false or -1.
 */
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/log.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/navigation_data.hpp"
#include "platform/engine/object.hpp"

namespace engine {

namespace {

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

// ---- NavMeshSurface ----

NavMeshSurface::NavMeshSurface() = default;

// Runs before the members are destroyed, so the agents let go while data_ and its crowd still
// exist.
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
    // The loop walks a copy, so a detach() that edits agents_ cannot invalidate it.
    auto list = agents_;
    for (NavMeshAgent* a : list) a->detach();
    agents_.clear();
}

bool NavMeshSurface::ensureBuilt() {
    if (dirty_) build();
    return data_ != nullptr;
}

bool NavMeshSurface::build() {
    // Cleared before the work, so a failed build is not repeated by each later question; it takes
    // a new dirty mark or a direct call.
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
    // size.y is the depth along local z; the ground itself has no height.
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
    // Only the four ground corners set the bounds in x and z. Obstacles further down widen y
    // alone, so the parts of a box that stick out past the ground are clipped away.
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
            // The bits of i pick the signs: i = 5 is binary 101, giving +x, -y, +z. kBox relies on
            // this numbering; its first two triangles, for example, use corners 0 to 3, the -z
            // face.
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
    // Lengths become whole cells, rounded to the cautious side: height and radius up, climb down.
    // With ch = 0.05, a height of 1.82 gives 36.4, so 37 cells, and a climb of 0.42 gives 8.4, so
    // 8.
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

    // Logs the first failure only; a successful build resets failedLogged_.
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
    // walkableClimb is also the merge threshold: where two merging spans have tops within it, the
    // walkable area wins, so a box no taller than a step does not block the ground.
    if (!rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), tris.data(),
                              areas.data(), static_cast<int>(areas.size()), *solid, cfg.walkableClimb))
        return fail("could not rasterise the ground");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    // Eroding by the agent radius lets path finding treat an agent as a point. It precedes the
    // distance field and the regions, which are computed from what is left walkable.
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
    // The default dtQueryFilter refuses polygons whose flags are 0, so the walkable ones need a
    // bit set.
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
    // DT_TILE_FREE_DATA hands navData to the mesh, which frees it with the tile. Without a mesh
    // nothing has taken the buffer, so it is freed here.
    if (!data->mesh || dtStatusFailed(data->mesh->init(navData, navSize, DT_TILE_FREE_DATA))) {
        if (data->mesh == nullptr) dtFree(navData);
        return fail("could not load the navigation data");
    }
    data->query.reset(dtAllocNavMeshQuery());
    if (!data->query || dtStatusFailed(data->query->init(data->mesh.get(), 2048)))
        return fail("could not make a path finder");
    float largest = 0.5f;
    for (auto& k : keep) largest = std::max(largest, k.agent->radius);
    // Room for twice the kept agents, at least 64: 10 agents get 64 places, 40 get 80.
    if (!data->makeCrowd(std::max<int>(64, static_cast<int>(keep.size()) * 2), std::max(largest, 1.0f)))
        return fail("could not make the crowd");
    data->polygons = static_cast<std::size_t>(pmesh->npolys);
    data_ = std::move(data);
    failedLogged_ = false;

    // An agent that is inactive, or has no surface within kReach of its position, stays detached.
    // The others resume at the snapped point with their earlier destination.
    for (auto& k : keep) {
        Vector3 snapped;
        dtPolyRef ref;
        if (!k.agent->isActiveAndEnabled()) continue;
        if (!data_->nearest(k.agent->transform().position(), kReach, ref, snapped)) continue;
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
    if (!data_->nearest(a, kReach, ra, pa) || !data_->nearest(b, kReach, rb, pb)) return -1;
    int n = 0;
    data_->query->findPath(ra, rb, f3(pa), f3(pb), &data_->filter, data_->path, &n, kMaxPath);
    // Detour gives a partial path when the goal cannot be reached, so the last polygon decides:
    // unless it is rb, the answer is -1. A route cut off at kMaxPath polygons ends the same way.
    if (n == 0 || data_->path[n - 1] != rb) return -1;
    return data_->straightLength(f3(pa), f3(pb), data_->path, n);
}

}  // namespace engine
