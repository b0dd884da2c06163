/*
 * Carries out the small processes a generator particle holds, and the loop that runs them each
 * frame. A particle's per-frame state lives partly in its own values array (life, size, opacity,
 * age, rotation and five more) and partly inside its processes: a fade's remaining amount, a
 * motion's velocity, a twinkle's timer. Copying a particle therefore clones every process, so the
 * copies never share that state. ApplyProcesses walks the list in order, calls the known final
 * classes by their kind without a virtual call, and the particle stays alive only if every process
 * returned true.
 */
#include "particles/Particle.h"

#include <algorithm>
#include <cmath>

#include "params/Random.h"

namespace corvanne {

GeneratorParticle::GeneratorParticle(const GeneratorParticle& other)
    : position(other.position), startPosition(other.startPosition), values(other.values) {
    // Each process is cloned rather than shared, because the processes change themselves as they
    // run; a shared PKinetic would advance the velocity of both particles.
    processes.reserve(other.processes.size());
    for (const auto& process : other.processes) processes.push_back(process->Clone());
}

GeneratorParticle& GeneratorParticle::operator=(const GeneratorParticle& other) {
    if (this != &other) {
        // The copy is built in full before anything is replaced, so a Clone that throws leaves
        // *this as it was.
        GeneratorParticle copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// For example, -3 becomes 0 and 12 becomes 9.
int ClampValueIndex(int index) { return std::clamp(index, 0, GeneratorParticle::kValueCount - 1); }

bool PLifeConst::Apply(float dt, GeneratorParticle& p) {
    // Life is a 0..1 fraction: a rate of 0.5 with frames of 0.1 s adds 0.05 each frame, so it
    // reaches 1 after about 20 frames, that is 2 seconds.
    p.values[GeneratorParticle::kLife] += rate * dt;
    return p.values[GeneratorParticle::kLife] < 1.0f;
}

bool PAgeConst::Apply(float dt, GeneratorParticle& p) {
    // Age counts real seconds. A fade placed after this process in the list sees this frame's age;
    // one placed before it sees last frame's.
    p.values[GeneratorParticle::kAge] += dt;
    return life > p.values[GeneratorParticle::kAge];
}

bool PFade::Apply(float, GeneratorParticle& p) {
    const float age = p.values[GeneratorParticle::kAge];
    if (amount == 0.0f || start > age) return true;
    // The end test comes before the division, so end == start completes without dividing by 0.
    if (age >= end) {
        p.values[index] += amount;
        // Zeroing the amount makes every later frame return early, so the total added is exactly
        // the amount.
        amount = 0.0f;
        return true;
    }
    // The step is the share of the remaining amount that matches the share of the remaining
    // interval now passed. Moving start to the current age keeps the later steps in proportion.
    // Example: start 0, end 2, amount 1; at age 0.5 the step is 0.25 and 0.75 is left, with start
    // 0.5; at age 1.0 the step is 0.75 * 0.5 / 1.5 = 0.25.
    const float step = amount * (age - start) / (end - start);
    p.values[index] += step;
    amount -= step;
    start = age;
    return true;
}

bool PSteady::Apply(float dt, GeneratorParticle& p) {
    const float life = p.values[GeneratorParticle::kLife];
    // A select, not a branch: particles at random points of their lives would mispredict it.
    const bool inside = (from < life) & (life < to);
    const float value = p.values[index];
    const float changed = value + rate * dt;
    p.values[index] = inside ? changed : value;
    return true;
}

bool PTwinkle::Apply(float dt, GeneratorParticle& p) {
    timer += dt;
    // The timer counts the seconds since the last change. Once it passes next, one draw in three
    // flashes the value and holds it for 0.2 s; the other draws rest it at base for a random 0.2
    // to 2.5 s.
    if (next < timer) {
        if (RandomNext() % 3 == 0) {
            p.values[index] = RandomRange(1.0f, 1.5f) * base;
            next = 0.2f;
        } else {
            p.values[index] = base;
            next = RandomRange(0.2f, 2.5f);
        }
        timer = 0.0f;
    }
    return true;
}

bool PKinetic::Apply(float dt, GeneratorParticle& p) {
    const float half = dt * dt * 0.5f;
    // Constant-acceleration steps: the position uses the velocity from the start of the frame plus
    // a*dt²/2, and only then is the velocity updated. Example: v 0, a 10, dt 0.1 moves 0.05 and
    // leaves v at 1.
    p.position.x += velocity.x * dt + acceleration.x * half;
    p.position.y += velocity.y * dt + acceleration.y * half;
    p.position.z += velocity.z * dt + acceleration.z * half;
    velocity.x += acceleration.x * dt;
    velocity.y += acceleration.y * dt;
    velocity.z += acceleration.z * dt;
    return true;
}

bool PSpin::Apply(float dt, GeneratorParticle& p) {
    p.values[GeneratorParticle::kRotation] += rate * dt;
    return true;
}

PBrownian::PBrownian(const BrownianArea* area) : PProcess(Kind::Brownian), owner(area) {
    // The z velocity stays zero, and the first retarget comes no sooner than one second.
    velocity.y = RandomRange(-100.0f, 100.0f);
    velocity.x = RandomRange(-100.0f, 100.0f);
    retargetTimer = 1.0f + static_cast<float>(RandomNext()) / 32767.0f * 4.0f;
}

void PBrownian::SteerTowards(const Vec3& target, float accelTime) {
    if (!(accelTime > 0.0f)) {
        // No time to accelerate: take the new velocity at once instead of dividing by zero.
        velocity = target;
        acceleration = {};
        accelTimer = 0.0f;
        return;
    }
    // The acceleration is chosen so that the velocity reaches the target after accelTime seconds,
    // at which point Apply ends it. Example: vx 0, target 100, accelTime 2 gives ax 50.
    acceleration = {(target.x - velocity.x) / accelTime, (target.y - velocity.y) / accelTime,
                    (target.z - velocity.z) / accelTime};
    accelTimer = accelTime;
}

bool PBrownian::Apply(float dt, GeneratorParticle& p) {
    if (owner == nullptr) return true;
    const BrownianArea& area = *owner;
    Vec3& pos = p.position;
    // Only x and y are tested; z never counts as outside.
    const bool outside = pos.y > area.b.y || pos.y < area.a.y || area.a.x > pos.x || pos.x > area.b.x;
    if (outside) {
        // Steering home starts on the frame the particle leaves the area, or whenever no
        // acceleration is under way, so a turn already in progress is not restarted every frame.
        if (inside || acceleration == Vec3{}) {
            const float dx = (area.a.x + area.b.x) * 0.5f - pos.x;
            const float dy = (area.a.y + area.b.y) * 0.5f - pos.y;
            const float dz = -pos.z;
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            Vec3 home;
            // Home is a velocity of length 100 pointing at the centre of the area at z 0; at the
            // exact centre it stays zero.
            if (length > 0.0f) home = {dx / length * 100.0f, dy / length * 100.0f, dz / length * 100.0f};
            SteerTowards(home, area.accelTime);
        }
        inside = false;
    } else {
        inside = true;
    }

    retargetTimer -= dt;
    if (retargetTimer < 0.0f) {
        // The next retarget is drawn between 0.5 and 1.5 times area.retarget, so it averages
        // area.retarget. While outside, the timer is renewed but no new target is drawn, so the
        // particle keeps heading home.
        retargetTimer = RandomRange(area.retarget * 0.5f, area.retarget * 1.5f);
        if (inside) {
            const float tx = RandomRange(-100.0f, 100.0f);
            const float ty = RandomRange(-100.0f, 100.0f);
            SteerTowards({tx, ty, 0.0f}, area.accelTime);
        }
    }

    accelTimer -= dt;
    // When the timer runs out the acceleration stops and the velocity reached is kept.
    if (accelTimer < 0.0f) {
        acceleration = {};
        accelTimer = 0.0f;
    }

    const float half = dt * dt * 0.5f;
    // area.speed scales only the movement of this frame, never the stored velocity.
    pos.x += area.speed * (velocity.x * dt + acceleration.x * half);
    pos.y += area.speed * (velocity.y * dt + acceleration.y * half);
    pos.z += area.speed * (velocity.z * dt + acceleration.z * half);
    velocity.x += acceleration.x * dt;
    velocity.y += acceleration.y * dt;
    velocity.z += acceleration.z * dt;
    return true;
}

namespace {

// The classes are final: each call below goes straight to the class's own Apply.
template <class P> bool ApplyAs(PProcess& process, float dt, GeneratorParticle& p) {
    // The cast holds because each case in ApplyProcesses matches the Kind that the class's
    // constructor passed to PProcess.
    return static_cast<P&>(process).Apply(dt, p);
}

} // namespace

bool GeneratorParticle::ApplyProcesses(float dt) {
    bool alive = true;
    for (const auto& owned : processes) {
        PProcess& process = *owned;
        bool living; // every process runs, whatever the ones before said
        switch (process.kind()) {
        case PProcess::Kind::LifeConst: living = ApplyAs<PLifeConst>(process, dt, *this); break;
        case PProcess::Kind::AgeConst: living = ApplyAs<PAgeConst>(process, dt, *this); break;
        case PProcess::Kind::Fade: living = ApplyAs<PFade>(process, dt, *this); break;
        case PProcess::Kind::Steady: living = ApplyAs<PSteady>(process, dt, *this); break;
        case PProcess::Kind::Twinkle: living = ApplyAs<PTwinkle>(process, dt, *this); break;
        case PProcess::Kind::Kinetic: living = ApplyAs<PKinetic>(process, dt, *this); break;
        case PProcess::Kind::Spin: living = ApplyAs<PSpin>(process, dt, *this); break;
        case PProcess::Kind::Brownian: living = ApplyAs<PBrownian>(process, dt, *this); break;
        // Other covers the classes from other files; they go through the virtual call.
        default: living = process.Apply(dt, *this); break;
        }
        alive = living && alive;
    }
    return alive;
}

} // namespace corvanne
