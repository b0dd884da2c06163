#!/usr/bin/env python3
"""Writes the autumn-leaves sample: maple, birch and oak leaves tumbling down over a lake at dusk,
small and slow far away, large and quick near by.

Run from anywhere: `python3 assets/samples/make_leaf_samples.py`. The leaf model, the leaf textures
and the picture are made by corvanne-make-autumn-leaves.
"""

import sample_scene
from sample_scene import record


def embedded(name):
    return {"name": name, "path": name}


class Scene(sample_scene.Scene):
    def leaves(self, name, texture, *, count, size, speed, sway, frequency, spin, angle=270, depth=100):
        self.objects.append(record("DS_3D_in_2D_array_Constructor", {
            "displayName": name, "count": count,
            "modelFile": embedded("autumn-leaf.x"), "textureFile": embedded(texture),
            "size": size, "speed": speed, "sway": sway, "swayFrequency": frequency, "spinSpeed": spin,
            "directionAngle": angle,
            "base": record("DS_ABObj_Constructor", {"name": name, "depth": depth})}))


s = Scene("autumn-leaves", "Autumn leaves", "autumn-dusk.png")
# Far leaves drift slowly with the breeze (a little to the left of straight down).
s.leaves("Far oak leaves", "oak-leaf.png", count=26, size=40, speed=24, sway=20, frequency=3, spin=70, angle=260,
         depth=140)
s.leaves("Birch leaves", "birch-leaf.png", count=16, size=64, speed=36, sway=30, frequency=4, spin=100, angle=262)
s.leaves("Maple leaves", "maple-leaf.png", count=8, size=110, speed=48, sway=40, frequency=5, spin=120, angle=264,
         depth=80)
s.write()
