# Writes scene.json, the default scene: a night lake under twinkling stars, sparkles and an aurora
# with its reflection. Deterministic; run it again after changing a number here:
#   python3 make_scene.py > scene.json
import json, math, random
rnd = random.Random(20261213)
W, H = 1920, 1080
HORIZON = 0.62 * H          # 669.6: where the lake begins
BAND_TOP = HORIZON - 0.38 * H   # the sky band the lake mirrors

def r(v): return round(v, 2)

def dab(x, y, values):  # values 0..9
    return {"x": r(x), "y": r(y), "z": 0.0,
            "values": [{"a": r(values[i]), "b": r(values[5 + i])} for i in range(5)]}

# 60 stars, denser high up, none on the moon or down on the hills.
stars = []
while len(stars) < 60:
    x = rnd.uniform(20, W - 20)
    y = (rnd.random() ** 1.6) * 470 + 12
    if math.hypot(x - 1421, (y - 167)) < 90: continue
    if any(math.hypot(x - sx, y - sy) < 55 for sx, sy, _, _ in stars): continue
    size = rnd.uniform(0.55, 1.25) if rnd.random() < 0.85 else rnd.uniform(1.3, 1.8)
    opacity = rnd.uniform(0.55, 1.0)
    stars.append((x, y, size, opacity))

def gen_level(textures, colour1, t1, colour2=0xFFFFFF, t2=0, blend=0, effect=None, name="", time=None):
    tex = {"class": "DS_TexParticleGenerator", "version": 3, "fields": {
        "textures": [{"name": t, "number": n} for t, n in textures],
        "effect": {"name": effect[0], "number": effect[1]} if effect else {"name": "", "number": 0},
        "colour1": colour1, "transparency1": t1, "colour2": colour2, "transparency2": t2,
        "blendMode": blend, "flipVertical": 0, "flipHorizontal": 0, "textureSource": 0,
        "base": {"class": "DS_ParticleGenerator", "version": 3, "fields": {
            "sources": [], "trailLifetime": 20, "trailRate": 30, "trailSizeRatio": 0, "trailSpeed": 0, "trailEnabled": 0,
            "base": {"class": "DS_ABObj_Constructor", "version": 3, "fields": {"name": name, "depth": 100}}}}}}
    return tex

def airbrush(brush, dabs, tex):
    return {"class": "DS_AirBrush", "version": 3, "fields": {"brushSize": brush, "dabs": dabs, "base": tex}}

STAR = ("star.png", 2); SPARKLE = ("sparkle.png", 3); RAY = ("aurora-ray.png", 4)
FX = ("particles.fx", 5)

objects = []
# Sparkles on the brightest stars, above everything else.
bright = sorted(stars, key=lambda s: -s[2])[:4]
bling_dabs = [dab(x, y, [0, 1, 0.9, 0, 0, 1, 2.2 + 0.4 * i, 1, 1, 0.6 * i]) for i, (x, y, _, _) in enumerate(bright)]
objects.append({"class": "DS_Bling", "version": 2, "fields": {
    "cycleSpeed": 50, "shrinkTime": 260, "growTime": 90, "rotationSpeed": 6, "minimumSize": 0,
    "base": airbrush(14, bling_dabs, gen_level([SPARKLE, STAR], 0xFFEEDD, 10, 0xFFCC99, 55, name="Sparkles"))}})

objects.append({"class": "DS_TwinklingStars", "version": 1, "fields": {
    "twinkleSpeed": 100,
    "base": airbrush(11, [dab(x, y, [0, s, o, 0, 0, 1, 1, 1, 1, 1]) for x, y, s, o in stars],
                     gen_level([STAR], 0xFFCC99, 0, name="Twinkling stars"))}})

# The aurora: a curtain of rays along a gentle S above the hills, left of the moon; and its
# reflection in the lake, upside down and dimmer, moved by the same waves.
RAY_HEIGHT = 250
curtain = []
n = 46
for i in range(n):
    t = i / (n - 1)
    x = 90 + t * 1150
    base_y = 470 - 70 * math.sin(t * math.pi * 1.3 + 0.3) - 40 * t
    opacity = 0.35 + 0.65 * math.sin(math.pi * t) ** 0.7
    curtain.append((x, base_y, opacity, i * 26.0))
def aurora(points, name, mirrored):
    dabs = []
    for x, base_y, opacity, s in points:
        size = 1.0
        if mirrored:
            # The ray stands on its lower edge; mirrored about the horizon it hangs from it.
            y = 2 * HORIZON - (base_y - RAY_HEIGHT / 2)
            dabs.append(dab(x, y, [s, size, opacity * 0.45, 0, math.pi, 1, 1, 1, 1, 1]))
        else:
            dabs.append(dab(x, base_y - RAY_HEIGHT / 2, [s, size, opacity, 0, 0, 1, 1, 1, 1, 1]))
    return {"class": "DS_Aurora", "version": 1, "fields": {
        "rayHeight": RAY_HEIGHT,
        "speed1": 22, "amplitude1": 30, "length1": 140,
        "speed2": 35, "amplitude2": 55, "length2": 60,
        "speed3": 12, "amplitude3": 18, "length3": 230,
        "swayDirection": 0,
        "base": airbrush(100, dabs, gen_level([RAY], 0xFFFFFF, 35, blend=3, effect=FX, name=name))}}
objects.append(aurora(curtain, "Aurora", False))
objects.append(aurora(curtain, "Aurora reflection", True))

# The stars that the lake mirrors, dim and small; ripples make them flicker on their own.
reflected = [(x, 2 * HORIZON - y, s * 0.7, o * 0.35) for x, y, s, o in stars if y > BAND_TOP + 8]
objects.append({"class": "DS_TwinklingStars", "version": 1, "fields": {
    "twinkleSpeed": 160,
    "base": airbrush(8, [dab(x, y, [0, s, o, 0, 0, 1, 1, 1, 1, 1]) for x, y, s, o in reflected],
                     gen_level([STAR], 0xFFCC99, 0, name="Star reflections"))}})

RIPPLES = "{5B0E7A1C-3D2F-4C61-9A8E-2F4D6B1C9E07}"
doc = {
  "versionString": "ZEQ v 4.0.0",
  "root": {"class": "DS_SlideShow_Light", "version": 1, "fields": {
    "slides": [{"class": "DS_SlideContainer", "version": 6, "fields": {
      "mode": 1, "name": "Night lake",
      "layer": {"class": "FakeLake2D", "version": 2, "fields": {
        "rippleTiling": 300, "waveSpeed": 20, "horizon": 24, "rippleFade": 100,
        "tintStrength": 40, "tintFalloff": 75, "bumpAmplitude": 25, "hazeHeight": 6,
        "reflectionDetail": 3, "tintColour": 0x401808,
        "bumpMap": RIPPLES, "bumpMapSource": "", "spare": True,
        "base": {"class": "DS_2D_Light", "version": 3, "fields": {
          "background": {"name": "night-lake.png", "number": 1},
          "camera": {"class": "DSM_Camera", "version": 3, "fields": {"mode": 0}}}}}},
      "objects": objects}}],
    "audioFiles": []}},
  "resources": {"class": "DS_DocResManager", "version": 3, "fields": {
    "imageFiles": [{"name": f, "number": n, "files": [{"name": f, "path": f}]}
                   for f, n in [("night-lake.png", 1), STAR, SPARKLE, RAY]],
    "guidResources": [{"guid": RIPPLES, "name": "ripples.dds", "flag": False,
                       "file": {"name": "ripples.dds", "path": "ripples.dds"}}]}}
}
print(json.dumps(doc, indent=1))

