#!/usr/bin/env python3
"""Writes the 3D object samples: butterflies over a summer meadow, and a clock over the lake with
fireflies on the shore.
The models are the built-in ones (the documents name the library resources and embed no model);
the blue butterflies carry their own wing picture."""

from sample_scene import Scene, record


def view_level(name, x0=0.0, x1=1.0, y0=0.0, y1=1.0, rectangle=None, speed=50):
    fields = {"x0": x0, "x1": x1, "y0": y0, "y1": y1, "speed": speed,
              "base": record("DS_ABObj_Constructor", {"name": name})}
    if rectangle:
        fields = {"rectangle": rectangle, **fields}
    return record("DS_ViewObjCtrl", fields)


def object_3d(cls, count, size, mesh, view, texture=None):
    return record(cls, {"base": record("DS_3D_Obj_Ctrl", {
        "count": count, "size": size,
        "texture": texture or {"name": "", "number": 0},
        "mesh": mesh,
        "base": view})})


def butterflies():
    scene = Scene("butterflies", "Butterflies", picture="meadow.png")
    scene.objects.append(object_3d("DS_ButterflyConstructor", 7, 130,
                                   {"name": "common_res.dll", "number": 69},
                                   view_level("Butterflies", 0.06, 0.94, 0.15, 0.8)))
    # A few blue ones: the document's own wing picture replaces the built-in one.
    scene.objects.append(object_3d("DS_ButterflyConstructor", 4, 110,
                                   {"name": "common_res.dll", "number": 69},
                                   view_level("Blue butterflies", 0.1, 0.9, 0.3, 0.85),
                                   texture=scene.image("blue-wing.png")))
    scene.write()


def clock():
    scene = Scene("clock", "Clock")
    # The clock's centre is the rectangle's two extra values; its size the dial's diameter.
    centre = {"left": 240, "right": 600, "top": 120, "bottom": 480, "extra1": 420, "extra2": 300}
    scene.objects.append(object_3d("DS_ClockConstructor", 1, 360, {"name": "", "number": 0},
                                   view_level("Clock", rectangle=centre)))
    # The hands move with the local time, a tenth of a degree a second at most: the fireflies are
    # what visibly moves.
    corner = [("corner0", 0, 560), ("corner1", 0, 740), ("corner2", 1920, 560), ("corner3", 1920, 740)]
    region = {name: {"x": float(x), "y": float(y), "z": 0.0} for name, x, y in corner}
    scene.generator("DS_BrownAnimation", {"count": 20, "size": 22, "speedFactor": 40, "retargetPeriod": 20,
                                          "accelerationTime": 50, "animationSpeed": 100},
                    textures=["soft-glow.png"], colour=(210, 255, 120), blend=3,
                    levels=[("DS_ParticleRctRgnGenerator", {"region": region})])
    scene.write()


if __name__ == "__main__":
    butterflies()
    clock()
