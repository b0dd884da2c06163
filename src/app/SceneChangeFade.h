#pragma once
// The change from one scene to another, timed like the slide show's change of slides: the old
// scene fades to black, the new one takes its place and fades in from black.

namespace corvanne::app {

class SceneChangeFade {
public:
    // Fades shorter or longer than these would look like a cut or a stall.
    static constexpr double kMinSeconds = 0.25;
    static constexpr double kMaxSeconds = 2.0;

    // Starts at `now` (seconds, any clock that does not run backwards).
    void Start(double now, double fadeOutSeconds, double fadeInSeconds);
    bool Active() const { return phase_ != Phase::Idle; }
    // Ends the fade at once (a change while nothing is drawn): the next frame is clear.
    void Stop() { phase_ = Phase::Idle; }

    struct Step {
        float blackAlpha = 0; // 0 clear to 1 black, over the scene drawn this frame
        bool swapNow = false; // the new scene replaces the old one before this frame is drawn
    };
    // Where the fade is at `now`; true swapNow is given once.
    Step Advance(double now);

private:
    enum class Phase { Idle, Out, In };
    static double clamp(double seconds);

    Phase phase_ = Phase::Idle;
    double start_ = 0;
    double out_ = kMinSeconds, in_ = kMinSeconds;
};

} // namespace corvanne::app
