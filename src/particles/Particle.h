#pragma once
// The particle of the generators and the small processes it carries: each frame the generator
// applies every process of a particle in order; the particle lives while all of them say so.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "params/Vector3.h"

namespace corvanne {

struct GeneratorParticle;

class PProcess {
public:
    // The process classes of this file: the per-particle loop calls them by kind, directly and
    // inlined, instead of through the table. Classes of other files are Other.
    enum class Kind : std::uint8_t { Other, LifeConst, AgeConst, Fade, Steady, Twinkle, Kinetic, Spin, Brownian };

    virtual ~PProcess() = default;
    // Advances the particle by dt seconds; false when this process considers it dead.
    virtual bool Apply(float dt, GeneratorParticle& particle) = 0;
    virtual std::unique_ptr<PProcess> Clone() const = 0;
    Kind kind() const { return kind_; }

protected:
    explicit PProcess(Kind kind = Kind::Other) : kind_(kind) {}
    PProcess(const PProcess&) = default;
    PProcess& operator=(const PProcess&) = default;

private:
    Kind kind_;
};

struct GeneratorParticle {
    enum ValueIndex { kLife = 0, kSize = 1, kOpacity = 2, kAge = 3, kRotation = 4 };
    static constexpr int kValueCount = 10;

    Vec3 position;
    Vec3 startPosition; // position at the last trail emission
    std::array<float, kValueCount> values{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<std::unique_ptr<PProcess>> processes;

    GeneratorParticle() = default;
    explicit GeneratorParticle(const Vec3& at) : position(at), startPosition(at) {}
    GeneratorParticle(const GeneratorParticle& other);
    GeneratorParticle& operator=(const GeneratorParticle& other);
    GeneratorParticle(GeneratorParticle&&) noexcept = default;
    GeneratorParticle& operator=(GeneratorParticle&&) noexcept = default;

    // Every process runs, even after one has reported the particle dead.
    bool ApplyProcesses(float dt);
};

// Value indices outside 0..9 are clamped into range so a bad index cannot write past the values.
int ClampValueIndex(int index);

class PLifeConst final : public PProcess {
public:
    explicit PLifeConst(float ratePerSecond) : PProcess(Kind::LifeConst), rate(ratePerSecond) {}
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PLifeConst>(*this); }
    float rate;
};

class PAgeConst final : public PProcess {
public:
    explicit PAgeConst(float lifeSeconds) : PProcess(Kind::AgeConst), life(lifeSeconds) {}
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PAgeConst>(*this); }
    float life;
};

// Spreads `amount` linearly over the age interval [start, end], whatever the frame times.
class PFade final : public PProcess {
public:
    PFade(int valueIndex, float startAge, float endAge, float totalAmount)
        : PProcess(Kind::Fade), index(ClampValueIndex(valueIndex)), start(startAge), end(endAge), amount(totalAmount) {}
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PFade>(*this); }
    int index;
    float start;
    float end;
    float amount; // what is left to add
};

// Changes a value at a constant rate while the normalised age lies strictly between from and to.
class PSteady final : public PProcess {
public:
    PSteady(int valueIndex, float fromLife, float toLife, float ratePerSecond)
        : PProcess(Kind::Steady), index(ClampValueIndex(valueIndex)), from(fromLife), to(toLife), rate(ratePerSecond) {}
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PSteady>(*this); }
    int index;
    float from;
    float to;
    float rate;
};

// Rests a value at its base and now and then flashes it up to 1.5 times the base.
class PTwinkle final : public PProcess {
public:
    PTwinkle(int valueIndex, float timerSeconds, float baseValue, float nextSeconds)
        : PProcess(Kind::Twinkle), index(ClampValueIndex(valueIndex)), timer(timerSeconds), base(baseValue),
          next(nextSeconds) {}
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PTwinkle>(*this); }
    int index;
    float timer;
    float base;
    float next;
};

class PKinetic final : public PProcess {
public:
    PKinetic(const Vec3& startVelocity, const Vec3& constantAcceleration)
        : PProcess(Kind::Kinetic), velocity(startVelocity), acceleration(constantAcceleration) {}
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PKinetic>(*this); }
    Vec3 velocity;
    Vec3 acceleration;
};

class PSpin final : public PProcess {
public:
    explicit PSpin(float radiansPerSecond) : PProcess(Kind::Spin), rate(radiansPerSecond) {}
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PSpin>(*this); }
    float rate;
};

// The generator's values a brownian particle wanders by; owned by the generator, which outlives
// its particles.
struct BrownianArea {
    Vec3 a;                 // corner with the smaller x and y
    Vec3 b;                 // corner with the larger x and y
    float speed = 1.0f;     // S: scales the movement
    float retarget = 1.0f;  // P: mean seconds between new directions
    float accelTime = 1.0f; // E: seconds to reach a new velocity
};

class PBrownian final : public PProcess {
public:
    // Draws the start velocity (y first, then x) and the first retarget time.
    explicit PBrownian(const BrownianArea* owner);
    bool Apply(float dt, GeneratorParticle& p) override;
    std::unique_ptr<PProcess> Clone() const override { return std::make_unique<PBrownian>(*this); }

    const BrownianArea* owner; // not owned
    Vec3 velocity;
    Vec3 acceleration;
    float accelTimer = 0.0f;
    float retargetTimer = 0.0f;
    bool inside = true;

private:
    void SteerTowards(const Vec3& target, float accelTime);
};

} // namespace corvanne
