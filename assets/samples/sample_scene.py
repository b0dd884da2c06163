"""What the sample-scene scripts share: one slide on a picture, its objects, and its scene.json."""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def colorref(r, g, b):
    return r | (g << 8) | (b << 16)


def record(cls, fields):
    return {"class": cls, "fields": fields}


class Scene:
    """One slide on a picture; subclasses add its objects."""

    def __init__(self, folder, name, picture="night-lake.png"):
        self.folder = folder
        self.name = name
        self.images = []
        self.frames = {}  # image name -> (file names, seconds each frame shows)
        self.picture = self.image(picture)
        self.objects = []

    def image(self, name):
        if name not in self.images:
            self.images.append(name)
        return {"name": name, "number": self.images.index(name) + 1}

    def animation(self, name, files, times):
        """An image of several frames: `files` in order, each shown for its entry of `times` (seconds
        of the animating object's clock)."""
        self.frames[name] = (files, times)
        return self.image(name)

    def image_entry(self, number, name):
        files, _ = self.frames.get(name, ([name], None))
        return {"name": name, "number": number, "files": [{"name": f, "path": f} for f in files]}

    def generator(self, cls, own, *, textures, levels=(), colour=(255, 255, 255), opacity=100, colour2=None,
                  opacity2=100, blend=0, trail=None, time_line=None):
        """A generator: `own` are the class's fields, `levels` the (class, fields) levels between it and
        the textured generator; opacities in percent; trail = (lifetime, rate, size ratio, speed) as
        stored."""
        obj = {"name": cls.removeprefix("DS_"), "depth": 100}
        if time_line:
            obj["timeLine"] = record("DS_TimeLineControl", time_line)
        particles = {"base": record("DS_ABObj_Constructor", obj)}
        if trail:
            particles.update({"trailLifetime": trail[0], "trailRate": trail[1], "trailSizeRatio": trail[2],
                              "trailSpeed": trail[3], "trailEnabled": 1})
        colour2 = colour2 or colour
        level = record("DS_TexParticleGenerator", {
            "textures": [self.image(t) if isinstance(t, str) else t for t in textures],
            "effect": {"name": cls.removeprefix("DS_").lower() + ".fx", "number": 1},
            "colour1": colorref(*colour), "transparency1": 100 - opacity,
            "colour2": colorref(*colour2), "transparency2": 100 - opacity2, "blendMode": blend,
            "base": record("DS_ParticleGenerator", particles)})
        for level_class, fields in reversed(levels):
            level = record(level_class, {**fields, "base": level})
        self.objects.append(record(cls, {**own, "base": level}))

    def write(self):
        slide = record("DS_SlideContainer", {
            "mode": 1, "name": self.name,
            "layer": record("DS_2D_Light", {"background": self.picture,
                                            "camera": record("DSM_Camera", {"mode": 0})}),
            "objects": self.objects})
        document = {
            "versionString": "ZEQ v 4.0.0",
            "root": record("DS_SlideShow_Light", {"slides": [slide], "audioFiles": []}),
            "resources": record("DS_DocResManager", {
                "imageFiles": [self.image_entry(number, name) for number, name in enumerate(self.images, 1)],
                **({"frameTimes": [{"name": name, "number": self.images.index(name) + 1, "times": times}
                                   for name, (_, times) in self.frames.items()]} if self.frames else {})}),
        }
        folder = os.path.join(HERE, self.folder)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "scene.json"), "w") as out:
            json.dump(document, out, indent=2)
            out.write("\n")
