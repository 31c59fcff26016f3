#include "platform/engine/navigation.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.hpp"
#include "platform/engine/navigation_data.hpp"
#include "platform/engine/object.hpp"

namespace engine {

namespace {

constexpr float kMoved = 1e-3f;    // an object further than this from where the agent put it was moved
constexpr float kMargin = 0.005f;  // an agent comes to rest this far inside its stopping distance
constexpr float kSnap = 0.05f;     // this close to its goal, an agent finishes the way straight on

}  // namespace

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
            Vector3 dir = data_->toNextCorner(*a.corridor_, v3(ag->npos));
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
                Vector3 to = data_->toNextCorner(*a.corridor_, v3(ag->npos));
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
        if (!s->data_->nearest(at, kReach, ref, p)) continue;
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
    if (!d.nearest(p - Vector3{0, baseOffset, 0}, kReach, ref, snapped)) return false;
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
    if (!d.nearest(target, kReach, endRef, end)) return false;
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
    if (d.nearest(destination_, kReach, endRef, end))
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
    float length = d.straightLength(corridor_->getPos(), corridor_->getTarget(), corridor_->getPath(),
                                    corridor_->getPathCount());
    remaining_ = length < 1e-4f ? 0 : length;  // at the destination, give or take rounding
    remainingDirty_ = false;
    return remaining_;
}

Vector3 NavMeshAgent::velocity() const {
    if (!surface_ || crowdIndex_ < 0) return {};
    return v3(surface_->data_->crowd->getAgent(crowdIndex_)->vel);
}

}  // namespace engine
