#!/usr/bin/env python3
"""Writes the sample scenes of the effect particle systems: the glowing electric arc and the explosion.

Run from anywhere: `python3 assets/samples/make_effect_samples.py`. The scenes name their files by
plain file name; the sprites, glows and explosion textures are painted by
corvanne-make-sample-textures, night-lake.png is the default scene's picture. The text samples
(text, scrolling-text, text-link) are written by hand: they hold only a string, a font and a colour.
"""

import sample_scene
from sample_scene import colorref, record


class Scene(sample_scene.Scene):
    """One slide on a picture, with effect particle systems as its objects."""

    def effect_sprites(self, cls, own, *, effect, main, second, count=1, scale=100, colour=(255, 255, 255),
                       opacity=100, blend=0, time_line=None, bases=()):
        """An effect particle system: `own` are the class's fields, `bases` the (class, fields) levels
        between it and the effect level; `main` and `second` the two images the class uses."""
        obj = {"name": self.name}
        if time_line:
            obj["timeLine"] = record("DS_TimeLineControl", time_line)
        sprite = {
            "base": record("DS_ViewObjCtrl", {"base": record("DS_ABObj_Constructor", obj)}),
            "count": count, "scale": scale, "transparency": 100 - opacity, "blendMode": blend,
            "colour": colorref(*colour), "mainImage": self.image(main), "secondImage": self.image(second),
        }
        level = record("DS_FXParticleSystemCtrl", {"effectFile": {"name": effect, "number": 1},
                                                    "base": record("DS_BaseSpriteProp", sprite)})
        for base_class, fields in reversed(bases):
            level = record(base_class, {**fields, "base": level})
        self.objects.append(record(cls, {**own, "base": level}))


def cycle(hidden, fade_in, visible, fade_out):
    """A time line that repeats: hidden, fading in, visible, fading out (hundredths of a second)."""
    return {"mode": 1, "hiddenMinimum": hidden, "hiddenMaximum": hidden, "visibleMinimum": visible,
            "visibleMaximum": visible, "fadeIn": fade_in, "fadeOut": fade_out}


# The glow level (DS_GlowEffectCtrl) is no object of its own: documents hold it only as the base of the
# arc, which shows it.
s = Scene("discharge-arc", "Discharge arc")
s.effect_sprites("DS_DischargeFXConstructor", {"startX": 420, "startY": 380, "endX": 1500, "endY": 560, "rate": 30,
                                               "textureInterval": 4},
                 effect="glow.fx", main="arc.png", second="arc-glow.png", count=16, scale=60, blend=1,
                 colour=(225, 235, 255),
                 bases=[("DS_GlowEffectCtrl", {"glowColour": colorref(90, 140, 255), "glowStrength": 100})])
s.write()

s = Scene("explosion", "Explosion")
s.effect_sprites("DS_ExplosionConstructor", {"seed": 5, "driftDirection": 90, "driftSpeed": 60,
                                             "secondColour": colorref(70, 24, 12)},
                 effect="explosion.fx", main="explosion-gradient.png", second="explosion-noise.png", scale=640,
                 time_line=cycle(30, 60, 90, 150),
                 bases=[("DS_StatBaseFXCtrl", {"centre": {"x": 960, "y": 520, "z": 0}, "width": 640, "height": 640}),
                        ("DS_BaseFXCtrl", {})])
s.write()
