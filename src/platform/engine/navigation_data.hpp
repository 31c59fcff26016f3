#pragma once
// Inside the navigation: the Recast/Detour state of a built surface, shared by the surface build
// (navigation_surface.cpp) and the agents (navigation.cpp). Not for use elsewhere.

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <memory>

#include "platform/engine/navigation.hpp"

namespace engine::nav {

constexpr int kMaxPath = 256;       // polygons in a planned corridor
constexpr int kMaxStraight = 64;    // corners summed for a path length
constexpr Vector3 kReach{2, 4, 2};  // half extents searched for the surface near a point

inline const float* f3(const Vector3& v) {
    return &v.x;
}
inline Vector3 v3(const float* p) {
    return {p[0], p[1], p[2]};
}

struct NavMeshDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};
struct CrowdDeleter {
    void operator()(dtCrowd* p) const { dtFreeCrowd(p); }
};

}  // namespace engine::nav

namespace engine {

using namespace nav;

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

    // Length of the straight path from start to end through the polygons of path.
    float straightLength(const float* start, const float* end, const dtPolyRef* polys, int count) {
        int corners = 0;
        query->findStraightPath(start, end, polys, count, straight, nullptr, nullptr, &corners, kMaxStraight);
        float length = 0;
        for (int i = 1; i < corners; ++i) length += dtVdist(&straight[(i - 1) * 3], &straight[i * 3]);
        return length;
    }

    // Level direction (not unit) from pos to the next corner of the corridor; zero when there is none.
    Vector3 toNextCorner(dtPathCorridor& corridor, Vector3 pos) {
        float corner[3 * 2];
        unsigned char flags[2];
        dtPolyRef refs[2];
        int n = corridor.findCorners(corner, flags, refs, 2, query.get(), &filter);
        Vector3 to = n > 0 ? v3(corner) - pos : Vector3{};
        to.y = 0;
        return to;
    }

    bool nearest(Vector3 p, Vector3 reach, dtPolyRef& ref, Vector3& out) const {
        ref = 0;
        float pt[3];
        if (dtStatusFailed(query->findNearestPoly(f3(p), f3(reach), &filter, &ref, pt)) || !ref) return false;
        out = v3(pt);
        return true;
    }
};

}  // namespace engine
