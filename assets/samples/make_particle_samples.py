#!/usr/bin/env python3
"""Writes the particle-system sample scenes: one scene.json per particle system class, and the reef.

Run from anywhere: `python3 assets/samples/make_particle_samples.py`. The scenes name their files
by plain file name; the sprites and the underwater picture are painted by
corvanne-make-sample-textures, night-lake.png is the default scene's picture.
"""

import sample_scene
from sample_scene import colorref


class Scene(sample_scene.Scene):
    """One slide on a picture, with particle systems as its objects."""

    def sprites(self, cls, own, *, image, count, scale, area=(0.0, 1.0, 0.0, 1.0), speed=50, colour=(255, 255, 255),
                opacity=100, blend=0, swing=None, size=(1.0, 1.0), strip=None, time_line=None, bases=()):
        """A particle system: `own` are the class's fields, `bases` the (class, fields) levels between it
        and the sprite level; opacity in percent; swing = (speed, minimum, maximum); strip = (frames, rate)."""
        sprite = {
            "base": {"class": "DS_ViewObjCtrl", "fields": {
                "x0": area[0], "x1": area[1], "y0": area[2], "y1": area[3], "speed": speed,
                "base": {"class": "DS_ABObj_Constructor", "fields": {
                    "name": cls.removeprefix("DS_").removesuffix("Constructor"),
                    **({"timeLine": {"class": "DS_TimeLineControl", "fields": time_line}} if time_line else {})}}}},
            "count": count, "scale": scale, "transparency": 100 - opacity, "blendMode": blend,
            "colour": colorref(*colour), "sizeMinimum": size[0], "sizeMaximum": size[1],
            "mainImage": self.image(image),
        }
        if swing:
            sprite.update({"swingSpeed": swing[0], "swingMinimum": swing[1], "swingMaximum": swing[2]})
        if strip:
            sprite.update({"stripFrames": strip[0], "stripRate": strip[1], "stripAnimation": True})
        record = {"class": "DS_BaseSpriteProp", "fields": sprite}
        for base_class, fields in reversed(bases):
            record = {"class": base_class, "fields": {**fields, "base": record}}
        self.objects.append({"class": cls, "fields": {**own, "base": record}})


def bounds(top, bottom, left, right):
    """The four edge handlers of a flow, each (mode, fade-out ms, fade-in ms, delay min ms, delay max ms)."""
    def one(edge):
        mode, fade_out, fade_in, delay_min, delay_max = edge
        return {"class": "DS_BoundControl", "fields": {"mode": mode, "fadeOut": fade_out, "fadeIn": fade_in,
                                                       "delayMinimum": delay_min, "delayMaximum": delay_max}}
    return {"top": one(top), "bottom": one(bottom), "left": one(left), "right": one(right)}


def flow_fields(direction, speed, lateral, change_rate, orientation, edges):
    return {"direction": direction, "lateral": lateral, "changeRate": change_rate, "speed": speed,
            "orientation": orientation, **edges}


# Every edge lets a sprite out, fading, and brings it back at the opposite edge.
WRAP = (0, 300, 300, 0, 400)
FISH = "DS_FishConstructor"

# ---- One scene per class -------------------------------------------------------------------------

s = Scene("fish", "Fish", "underwater.png")
s.sprites(FISH, {"maxHorizontalSpeed": 160, "maxVerticalSpeed": 30}, image="fish.png", count=9, scale=70,
          area=(0.05, 0.95, 0.1, 0.8), size=(0.6, 1.2))
s.write()

s = Scene("bird", "Bird")
s.sprites("DS_BirdConstructor", {}, image="bird.png", count=10, scale=170, area=(0.05, 0.95, 0.05, 0.5),
          size=(0.5, 1.0), bases=[(FISH, {"maxHorizontalSpeed": 220, "maxVerticalSpeed": 40})])
s.write()

s = Scene("ghost", "Ghost")
s.sprites("DS_GhostConstructor", {}, image="ghost.png", count=6, scale=200, area=(0.1, 0.9, 0.15, 0.75),
          opacity=85, size=(0.6, 1.0), swing=(0.66, 0.0, 1.0),
          time_line={"mode": 1, "speedCoupling": 1, "hiddenMinimum": 20, "hiddenMaximum": 60, "visibleMinimum": 200,
                     "visibleMaximum": 300, "fadeIn": 60, "fadeOut": 80},
          bases=[(FISH, {"maxHorizontalSpeed": 60, "maxVerticalSpeed": 40})])
s.write()

s = Scene("flow", "Flow", "underwater.png")
s.sprites("DS_FlowConstructor", flow_fields(90, 80, 10, 4, 0, bounds(WRAP, WRAP, WRAP, WRAP)),
          image="bubble.png", count=60, scale=24, area=(0.05, 0.95, 0.0, 1.0), size=(0.4, 1.2), opacity=90)
s.write()

s = Scene("rain", "Rain")
# A drop that leaves keeps waiting outside until its swing runs down and places it anew: a quick swing
# keeps the rain even.
s.sprites("DS_RainConstructor", {}, image="rain.png", count=250, scale=90, size=(0.5, 1.0), opacity=85,
          swing=(2.0, 0.4, 1.0), bases=[("DS_FlowConstructor", flow_fields(
              260, 1500, 0, 0, 1, bounds((0, 0, 0, 0, 0), (0, 0, 0, 0, 0), (0, 0, 0, 0, 0), (0, 0, 0, 0, 0))))])
s.write()

s = Scene("sparkle", "Sparkle")
s.sprites("DS_SparkleConstructor", {}, image="sparkle.png", count=30, scale=220, area=(0.0, 1.0, 0.0, 0.6),
          blend=1, swing=(1.5, 0.0, 1.0), size=(0.4, 1.0))
s.write()

s = Scene("god-ray", "God rays")
s.sprites("DS_GodRayConstructor", {"angle": 75}, image="ray.png", count=7, scale=180, blend=1, opacity=45,
          swing=(0.4, 0.2, 1.0))
s.write()

s = Scene("fog", "Fog")
s.sprites("DS_FogConstructor", {"maxHorizontalSpeed": 70, "maxVerticalSpeed": 15}, image="fog.png", count=14,
          scale=700, area=(0.0, 1.0, 0.45, 0.95), opacity=45, swing=(0.3, 0.2, 1.0), size=(0.6, 1.0))
s.write()

s = Scene("lightning", "Lightning")
s.sprites("DS_LightingConstructor", {}, image="bolt.png", count=3, scale=700, area=(0.1, 0.9, 0.0, 0.75), blend=1,
          time_line={"mode": 1, "hiddenMinimum": 20, "hiddenMaximum": 80})
s.write()

s = Scene("grass", "Grass")
s.sprites("DS_GrassConstructor", {"swayAmplitude": 12}, image="grass.png", count=70, scale=160,
          area=(0.0, 1.0, 0.6, 1.0), size=(0.6, 1.2), speed=80)
s.write()

s = Scene("still-object", "Still object")
s.sprites("DS_StatObjConstructor", {"placement": {"left": 760, "right": 1160, "top": 340, "bottom": 740}, "angle": 30},
          image="leaf.png", count=1, scale=420, strip=(4, 1.0))
s.write()

s = Scene("flower", "Flower")
s.sprites("DS_FlowerConstructor", {"swayAmplitude": 14}, image="flower.png", count=1, scale=600, speed=80,
          bases=[("DS_StatObjConstructor", {"placement": {"left": 860, "right": 1060, "top": 480, "bottom": 1080}})])
s.write()

s = Scene("discharge", "Discharge")
s.sprites("DS_DischargeConstructor", {}, image="discharge.png", count=1, scale=1200, blend=1, strip=(4, 8.0),
          bases=[("DS_StatObjConstructor", {"placement": {"left": 360, "right": 1560, "top": 340, "bottom": 740},
                                            "angle": 10})])
s.write()

# ---- The showcase: a reef under water ------------------------------------------------------------

s = Scene("reef", "Reef", "underwater.png")
# Shafts of sunlight from the surface, drifting.
s.sprites("DS_GodRayConstructor", {"angle": 70}, image="ray.png", count=6, scale=110, blend=1, opacity=30,
          colour=(190, 255, 235), swing=(0.3, 0.3, 1.0))
# A haze in the deep water.
s.sprites("DS_FogConstructor", {"maxHorizontalSpeed": 20, "maxVerticalSpeed": 5}, image="fog.png", count=8,
          scale=360, area=(0.0, 1.0, 0.5, 0.95), opacity=18, colour=(90, 170, 200), swing=(0.2, 0.3, 1.0))
# Two schools of fish at different depths.
s.sprites(FISH, {"maxHorizontalSpeed": 70, "maxVerticalSpeed": 12}, image="blue-fish.png", count=7, scale=34,
          area=(0.05, 0.95, 0.2, 0.55), size=(0.7, 1.0))
s.sprites(FISH, {"maxHorizontalSpeed": 110, "maxVerticalSpeed": 20}, image="fish.png", count=5, scale=56,
          area=(0.05, 0.95, 0.4, 0.78), size=(0.8, 1.2))
# Sea grass on the reef.
s.sprites("DS_GrassConstructor", {"swayAmplitude": 9}, image="grass.png", count=40, scale=95,
          area=(0.0, 1.0, 0.7, 0.93), size=(0.6, 1.3), speed=40, colour=(90, 200, 170))
# Bubbles rising in wobbling streams, fading out at the surface.
s.sprites("DS_FlowConstructor", flow_fields(90, 90, 12, 4, 0, bounds((0, 400, 300, 0, 600), WRAP, WRAP, WRAP)),
          image="bubble.png", count=40, scale=16, area=(0.1, 0.9, 0.02, 0.95), size=(0.5, 1.3), opacity=85)
# Glints of light under the surface.
s.sprites("DS_SparkleConstructor", {}, image="sparkle.png", count=30, scale=28, area=(0.0, 1.0, 0.0, 0.3), blend=1,
          opacity=80, colour=(200, 255, 255), swing=(1.2, 0.0, 1.0), size=(0.5, 1.0))
s.write()
