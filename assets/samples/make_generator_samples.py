#!/usr/bin/env python3
"""Writes the generator sample scenes: one scene.json per generator class, and the night harbour.

Run from anywhere: `python3 assets/samples/make_generator_samples.py`. The scenes name their files by
plain file name; the sprites, the neon letters and the harbour picture are painted by
corvanne-make-sample-textures, night-lake.png is the default scene's picture.
"""

import sample_scene

HARBOUR = "harbour.png"
# The lighthouse lamp and the city's chimney on the harbour picture (1920 x 1080).
LAMP = (1651, 427)
CHIMNEY = (576, 402)


def point(x, y):
    return {"x": float(x), "y": float(y), "z": 0.0}


def rect(left, top, right, bottom):
    """A region or rectangle: corner 0 top left, 1 bottom left, 2 top right, 3 bottom right."""
    return {"corner0": point(left, top), "corner1": point(left, bottom), "corner2": point(right, top),
            "corner3": point(right, bottom)}


def cycle(hidden, fade_in, visible, fade_out, hidden_max=None):
    """A time line that repeats: hidden, fading in, visible, fading out (hundredths of a second)."""
    return {"mode": 1, "hiddenMinimum": hidden, "hiddenMaximum": hidden_max or hidden, "visibleMinimum": visible,
            "visibleMaximum": visible, "fadeIn": fade_in, "fadeOut": fade_out}


class Scene(sample_scene.Scene):
    """One slide on a picture, with generators as its objects."""

    def smoke(self, at, *, wind=50, lifetime=150, rate=6, size=110, direction=90, clock=25, **kw):
        self.generator("DS_Smoke", {"wind": wind, **origin(at, lifetime, rate, size, direction, clock)},
                       textures=["smoke.png"], **kw)

    def firework(self, at, *, sources, size, speed, halo, time_line, clock=50, trail=(90, 12, 20, 15), **kw):
        self.generator("DS_FireworkSimple", {"sourceCount": sources, "sourceSize": size, "burstSpeed": speed,
                                             "haloFactor": halo, **origin(at, 0, 0, 0, 90, clock)},
                       textures=["spark.png"], trail=trail, time_line=time_line, **kw)

    def lightning(self, start, end, *, seed, time_line, **kw):
        own = {"coreWidth": 5, "iterations": 6, "jaggedness": 55, "seed": seed, "branchLengthRatio": 55,
               "branchAngle": 45, "thicknessStart": 75, "firstLevelBranches": 4, "secondLevelBranches": 3,
               "thirdLevelBranches": 2, "flicker": 35, "glowWidth": 36, "random": 1}
        self.generator("DS_LightningGN", own, textures=["streak.png"], time_line=time_line,
                       levels=[("DS_StringGenerator", {"start": point(*start), "end": point(*end)})], **kw)

    def falling_stars(self, region, *, rate, direction, **kw):
        own = {"speed": 110, "rate": rate, "direction": direction, "starSize": 26, "haloFactor": 40,
               "visibleTime": 40, "fadeInTime": 15, "fadeOutTime": 35, "region": region}
        self.generator("DS_FallingStars", own, textures=["sparkle.png", "spark.png", "soft-glow.png", "soft-glow.png"],
                       trail=(45, 40, 70, 0), **kw)

    def rays(self, at, *, length, width, count, **kw):
        own = {"length": length, "width": width, "rayCount": count, "textureIndex": 0, "random": 0, "seed": 0,
               "shortestRay": 0, "rotation": 12, "rotationMode": 0, "leastBrightness": 100, "swingAmplitude": 0}
        self.generator("DS_RadialRays", own, textures=["beam.png"],
                       levels=[("DS_StaticGenerator", {"position": point(*at)})], **kw)


def origin(at, lifetime, rate, size, direction, clock):
    """The fields every generator that emits from one point stores after its own."""
    return {"elementLifetime": lifetime, "emissionRate": rate, "elementSize": size, "direction": direction,
            "clock": clock, "position": point(*at)}


def single_rect(area, at=None):
    """The levels of a generator that draws one picture into a rectangle."""
    left, top, right, bottom = area
    return [("DS_SingleRectGN", {"rectangle": rect(*area)}),
            ("DS_StaticGenerator", {"position": point(*(at or ((left + right) / 2, (top + bottom) / 2)))})]


def flame(scene):
    return scene.animation("flame", [f"flame-{k}.png" for k in range(4)], [0.09, 0.12, 0.08, 0.11])


NEON_LETTERS = "HARBOU"
# How long each letter stays lit before its short flicker: never two the same, so the sign stutters.
NEON_LIT = {"H": 4.0, "A": 7.5, "R": 2.6, "B": 9.0, "O": 5.3, "U": 1.3}
# A worn tube: this letter stays dark for longer.
NEON_DARK = {"U": 0.5}


def neon_sign(scene, text, at, scale=100):
    glyphs = [scene.animation(f"neon-{c}", [f"neon-{c}-on.png", f"neon-{c}-dim.png"], [NEON_LIT[c], NEON_DARK.get(c, 0.12)])
              for c in NEON_LETTERS]
    own = {"text": text, "animationSpeed": 100, "scale": scale, "letterSpacing": 0, "lineSpacing": 0,
           "spaceWidth": 40, "centred": 1,
           "characterMap": [{"character": ord(c), "glyph": i} for i, c in sorted(enumerate(NEON_LETTERS),
                                                                                key=lambda e: e[1])],
           "glyphImages": glyphs}
    scene.generator("DS_AnimatedFont", own, textures=[],
                    levels=[("DS_StaticGenerator", {"position": point(*at)})])


# ---- One scene per class -------------------------------------------------------------------------

s = Scene("smoke", "Smoke", HARBOUR)
s.smoke(CHIMNEY, wind=60, size=150, clock=20, colour=(150, 150, 160), opacity=55)
s.write()

s = Scene("fireworks", "Fireworks", HARBOUR)
s.firework((700, 300), sources=40, size=10, speed=45, halo=50, colour=(255, 230, 200), colour2=(255, 80, 140),
           time_line=cycle(60, 10, 140, 90))
s.write()

s = Scene("lightning-bolt", "Lightning bolt")
s.lightning((1100, 0), (880, 620), seed=7, colour=(235, 240, 255), colour2=(120, 140, 255), opacity2=70,
            time_line=cycle(160, 15, 130, 40))
s.write()

s = Scene("path-animation", "Path animation", HARBOUR)
s.generator("DS_PathAnimtion", {"travelSpeed": 18, "size": 110, "orientation": 2, "verticalFlip": 0,
                                "horizontalFlip": 0, "animationSpeed": 100},
            textures=["boat.png"], levels=[("DS_PathGenerator", {"path": [point(300, 975), point(960, 990),
                                                                           point(1560, 960)]})])
s.write()

s = Scene("falling-stars", "Falling stars")
s.falling_stars(rect(100, 40, 1820, 420), rate=60, direction=205, colour=(255, 255, 240), colour2=(150, 190, 255),
                opacity2=60)
s.write()

s = Scene("fireflies", "Fireflies")
s.generator("DS_BrownAnimation", {"count": 40, "size": 22, "speedFactor": 40, "retargetPeriod": 20,
                                  "accelerationTime": 50, "animationSpeed": 100},
            textures=["soft-glow.png"], colour=(210, 255, 120), blend=3,
            levels=[("DS_ParticleRctRgnGenerator", {"region": rect(0, 560, 1920, 1040)})])
s.write()

s = Scene("plant", "Plant")
for left, top, width in ((700, 640, 160), (860, 520, 210), (1080, 700, 140)):
    s.generator("DS_Plant", {"clock": 50, "frequency": 8, "swayMagnitude": 60, "bendMagnitude": 40},
                textures=["flower.png"], levels=single_rect((left, top, left + width, 1080)))
s.write()

s = Scene("static-animation", "Static animation", HARBOUR)
s.generator("DS_StaticAnimation", {"animationSpeed": 100, "reverse": 0}, textures=[flame(s)],
            levels=single_rect((590, 690, 686, 882)))
s.write()

s = Scene("radial-rays", "Radial rays", HARBOUR)
s.rays(LAMP, length=900, width=150, count=2, colour=(255, 245, 200), opacity=55, blend=3)
s.write()

s = Scene("animated-font", "Animated font", HARBOUR)
neon_sign(s, "HARBOUR", (960, 180))
s.write()

# ---- The showcase: the harbour on a night of fireworks -------------------------------------------

s = Scene("night-harbour", "Night harbour", HARBOUR)
# Far off over the sea, a storm throws the odd bolt.
s.lightning((250, 0), (90, 560), seed=3, colour=(230, 235, 255), colour2=(120, 130, 255), opacity2=60,
            time_line=cycle(300, 20, 35, 30, hidden_max=900))
# Shooting stars across the clear sky over the city.
s.falling_stars(rect(300, 30, 1700, 300), rate=20, direction=200, colour=(255, 255, 240), colour2=(150, 190, 255),
                opacity2=50)
# The chimney smokes, drifting with the wind.
s.smoke(CHIMNEY, wind=60, size=120, clock=20, colour=(120, 115, 125), opacity=45)
# Three fireworks over the old town, bursting out of step.
s.firework((620, 260), sources=36, size=9, speed=42, halo=50, colour=(255, 235, 200), colour2=(255, 70, 120),
           time_line=cycle(90, 10, 130, 90))
s.firework((900, 200), sources=44, size=10, speed=50, halo=50, colour=(220, 255, 230), colour2=(60, 255, 140),
           time_line=cycle(140, 10, 150, 100))
s.firework((1180, 290), sources=30, size=9, speed=38, halo=50, colour=(255, 250, 220), colour2=(255, 190, 60),
           time_line=cycle(110, 10, 120, 80))
# The lighthouse sweeps its beams.
s.rays(LAMP, length=800, width=130, count=2, colour=(255, 245, 210), opacity=40, blend=3)
# A neon sign over the quay, a lantern on the pier and a boat putting about.
neon_sign(s, "HARBOUR", (380, 560), scale=55)
s.generator("DS_StaticAnimation", {"animationSpeed": 100, "reverse": 0}, textures=[flame(s)],
            levels=single_rect((612, 824, 636, 872)))
s.generator("DS_PathAnimtion", {"travelSpeed": 12, "size": 45, "orientation": 2, "verticalFlip": 0,
                                "horizontalFlip": 0, "animationSpeed": 100},
            textures=["boat.png"], levels=[("DS_PathGenerator", {"path": [point(900, 900), point(1450, 880)]})])
s.write()
