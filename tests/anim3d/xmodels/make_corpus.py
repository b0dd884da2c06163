#!/usr/bin/env python3
"""Writes the .x corpus of the leaf tests: one small leaf model in the forms exporters write
(text and binary, with and without templates, 32- and 64-bit floats, normals, several materials,
frame hierarchies) and a few malformed files. Run from anywhere; writes next to this script."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# A leaf blade in the z = 0 plane: tip at the top, stalk at the bottom, faces clockwise seen from -z.
BLADE = [(0.0, 1.0), (0.42, 0.55), (0.5, 0.05), (0.3, -0.4), (0.0, -0.55), (-0.3, -0.4), (-0.5, 0.05),
         (-0.42, 0.55), (0.0, 0.2)]
BLADE_FACES = [(8, 0, 1), (8, 1, 2), (8, 2, 3), (8, 3, 4), (8, 4, 5), (8, 5, 6), (8, 6, 7), (8, 7, 0)]
STALK = [(-0.03, -0.5), (0.03, -0.5), (0.03, -0.9), (-0.03, -0.9)]
STALK_FACES = [(0, 1, 2, 3)]


def uv(x, y):
    return (x + 0.5, (1.0 - y) / 1.9)


def f(v):
    return "%.6f" % v


TEMPLATES = """template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}

template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}

template Coords2d {
 <F6F23F44-7686-11cf-8F52-0040333594A3>
 FLOAT u;
 FLOAT v;
}

template Matrix4x4 {
 <F6F23F45-7686-11cf-8F52-0040333594A3>
 array FLOAT matrix[16];
}

template ColorRGBA {
 <35FF44E0-6C7C-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
 FLOAT alpha;
}

template ColorRGB {
 <D3E16E81-7835-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
}

template TextureFilename {
 <A42790E1-7810-11cf-8F52-0040333594A3>
 STRING filename;
}

template Material {
 <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
 ColorRGBA faceColor;
 FLOAT power;
 ColorRGB specularColor;
 ColorRGB emissiveColor;
 [...]
}

template MeshFace {
 <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
 DWORD nFaceVertexIndices;
 array DWORD faceVertexIndices[nFaceVertexIndices];
}

template MeshTextureCoords {
 <F6F23F40-7686-11cf-8F52-0040333594A3>
 DWORD nTextureCoords;
 array Coords2d textureCoords[nTextureCoords];
}

template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 array DWORD faceIndexes[nFaceIndexes];
 [Material]
}

template MeshNormals {
 <F6F23F43-7686-11cf-8F52-0040333594A3>
 DWORD nNormals;
 array Vector normals[nNormals];
 DWORD nFaceNormals;
 array MeshFace faceNormals[nFaceNormals];
}

template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}

template FrameTransformMatrix {
 <F6F23F41-7686-11cf-8F52-0040333594A3>
 Matrix4x4 frameMatrix;
}

template Frame {
 <3D82AB46-62DA-11cf-AB39-0020AF71E433>
 [...]
}
"""


def material(name, r, g, b, texture=None, indent=" "):
    out = f"{indent}Material {name} {{\n{indent} {f(r)};{f(g)};{f(b)};1.000000;;\n{indent} 12.000000;\n"
    out += f"{indent} 0.100000;0.100000;0.100000;;\n{indent} 0.000000;0.000000;0.000000;;\n"
    if texture:
        out += f'{indent} TextureFilename {{\n{indent}  "{texture}";\n{indent} }}\n'
    return out + f"{indent}}}\n"


def text_mesh(name, points, faces, normals=True, materials=None, indent=" ", sep=";,"):
    """A Mesh object as D3DX-style exporters write it."""
    n = len(points)
    out = f"{indent}Mesh {name} {{\n{indent} {n};\n"
    out += (",\n").join(f"{indent} {f(x)};{f(y)};{f(0)};" for x, y in points) + ";\n"
    out += f"{indent} {len(faces)};\n"
    out += (",\n").join(f"{indent} {len(face)};" + ",".join(map(str, face)) + ";" for face in faces) + ";\n"
    if normals:
        out += f"{indent} MeshNormals {{\n{indent}  1;\n{indent}  0.000000;0.000000;-1.000000;;\n"
        out += f"{indent}  {len(faces)};\n"
        out += (",\n").join(f"{indent}  {len(face)};" + ",".join("0" * len(face)) + ";" for face in faces) + ";\n"
        out += f"{indent} }}\n"
    if materials:
        out += f"{indent} MeshMaterialList {{\n{indent}  {len(materials)};\n{indent}  {len(faces)};\n"
        out += (",\n").join(f"{indent}  {i % len(materials)}" for i in range(len(faces))) + ";\n"
        for m in materials:
            out += m if m.lstrip().startswith("Material") else f"{indent}  {{{m}}}\n"
        out += f"{indent} }}\n"
    out += f"{indent} MeshTextureCoords {{\n{indent}  {n};\n"
    out += (",\n").join(f"{indent}  {f(uv(x, y)[0])};{f(uv(x, y)[1])};" for x, y in points) + ";\n"
    out += f"{indent} }}\n{indent}}}\n"
    return out


def matrix_text(m, indent):
    return f"{indent}FrameTransformMatrix {{\n{indent} " + ",".join(f(v) for v in m) + ";;\n" + f"{indent}}}\n"


IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
# A root frame that scales by 40 and turns the leaf by 20 degrees about z, as modelling tools
# place a model in their own units.
c, s = math.cos(math.radians(20)), math.sin(math.radians(20))
ROOT = [40 * c, 40 * s, 0, 0, -40 * s, 40 * c, 0, 0, 0, 0, 40, 0, 5, -3, 0, 1]
STALK_OFFSET = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.02, 0, 1]


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


def sdk_text_with_templates():
    """Templates, a header, materials defined at the top and referenced by name, two meshes in a
    frame hierarchy."""
    out = "xof 0303txt 0032\n" + TEMPLATES + "\nHeader {\n 1;\n 0;\n 1;\n}\n\n"
    out += material("Blade", 0.9, 0.45, 0.1, "maple.png", "") + material("Stalk", 0.4, 0.25, 0.1, None, "")
    out += "\nFrame Scene_Root {\n" + matrix_text(ROOT, " ")
    out += " Frame Leaf {\n" + matrix_text(IDENTITY, "  ")
    out += text_mesh("LeafBlade", BLADE, BLADE_FACES, materials=["Blade", "Stalk"], indent="  ")
    out += "  Frame LeafStalk {\n" + matrix_text(STALK_OFFSET, "   ")
    out += text_mesh("LeafStalk", STALK, STALK_FACES, materials=["Stalk"], indent="   ")
    out += "  }\n }\n}\n"
    write("maple_templates.x", out)


def modeller_text():
    """A modelling tool's exporter: no templates, nested frames with inline materials, an
    animation set after the frames."""
    out = "xof 0303txt 0032\n\nFrame Root {\n" + matrix_text(IDENTITY, "  ")
    out += "  Frame Birch_Leaf {\n" + matrix_text(ROOT, "    ")
    mats = [material("Mat_Front", 0.95, 0.8, 0.2, "birch.png", "      "),
            material("Mat_Back", 0.85, 0.7, 0.15, "birch.png", "      ")]
    out += text_mesh("Birch_Leaf_mesh", BLADE, BLADE_FACES, materials=mats, indent="    ")
    out += "  }\n}\n\nAnimationSet Idle {\n  Animation {\n    {Birch_Leaf}\n    AnimationKey {\n"
    out += "      0;\n      2;\n      0;4;1.000000,0.000000,0.000000,0.000000;;,\n"
    out += "      160;4;0.996195,0.000000,0.000000,0.087156;;;\n    }\n  }\n}\n"
    write("birch_modeller.x", out)


def plain_text_quads():
    """A top-level mesh without frames or normals: quads and a pentagon, comments, vertex colours
    and duplication indices that only some readers know."""
    points = BLADE + STALK
    faces = [(8, 0, 1, 2), (8, 2, 3, 4), (8, 4, 5, 6), (8, 6, 7, 0)] + [(9, 10, 11, 12)]
    n = len(points)
    out = "xof 0302txt 0064\n// exported as polygons\n# one mesh, no frame\n"
    out += text_mesh("oak", points, faces, normals=False, indent="")[:-2]
    out += " MeshVertexColors {\n  %d;\n" % n
    out += ",\n".join(f"  {i};0.800000;0.500000;0.200000;1.000000;" for i in range(n)) + ";\n }\n"
    out += " VertexDuplicationIndices {\n  %d;\n  %d;\n" % (n, n)
    out += ",\n".join(f"  {i}" for i in range(n)) + ";\n }\n}\n"
    write("oak_plain_quads.x", out)


# ---- Binary ----------------------------------------------------------------------------------

NAME, STRING, INTEGER, GUID, INTEGER_LIST, FLOAT_LIST = 1, 2, 3, 5, 6, 7
OBRACE, CBRACE, OBRACKET, CBRACKET, SEMICOLON, TEMPLATE = 0x0A, 0x0B, 0x0E, 0x0F, 0x14, 0x1F
DWORD, FLOAT, ARRAY = 0x29, 0x2A, 0x34


class Bin:
    def __init__(self, float_bits):
        self.out = bytearray(b"xof 0303bin 00%d" % float_bits)
        self.fmt = "<d" if float_bits == 64 else "<f"

    def tok(self, t):
        self.out += struct.pack("<H", t)

    def name(self, text):
        self.tok(NAME)
        self.out += struct.pack("<I", len(text)) + text.encode()

    def string(self, text):
        self.tok(STRING)
        self.out += struct.pack("<I", len(text)) + text.encode()
        self.tok(SEMICOLON)

    def ints(self, values):
        self.tok(INTEGER_LIST)
        self.out += struct.pack("<I", len(values)) + b"".join(struct.pack("<I", v) for v in values)

    def floats(self, values):
        self.tok(FLOAT_LIST)
        self.out += struct.pack("<I", len(values)) + b"".join(struct.pack(self.fmt, v) for v in values)

    def open(self, kind, name=None):
        self.name(kind)
        if name:
            self.name(name)
        self.tok(OBRACE)

    def close(self):
        self.tok(CBRACE)

    def template(self, name, guid, members):
        self.tok(TEMPLATE)
        self.name(name)
        self.tok(OBRACE)
        self.tok(GUID)
        self.out += bytes(range(16))
        for kind, member in members:
            self.tok(kind)
            self.name(member)
            self.tok(SEMICOLON)
        self.tok(OBRACKET)
        self.name("...")
        self.tok(CBRACKET)
        self.close()

    def mesh(self, name, points, faces, materials, normals=True):
        self.open("Mesh", name)
        self.ints([len(points)])
        self.floats([v for x, y in points for v in (x, y, 0.0)])
        face_ints = [len(faces)]
        for face in faces:
            face_ints += [len(face)] + list(face)
        self.ints(face_ints)
        if normals:
            self.open("MeshNormals")
            self.ints([1])
            self.floats([0.0, 0.0, -1.0])
            normal_ints = [len(faces)]
            for face in faces:
                normal_ints += [len(face)] + [0] * len(face)
            self.ints(normal_ints)
            self.close()
        self.open("MeshTextureCoords")
        self.ints([len(points)])
        self.floats([v for x, y in points for v in uv(x, y)])
        self.close()
        self.open("MeshMaterialList")
        self.ints([len(materials), len(faces)] + [i % len(materials) for i in range(len(faces))])
        for mname, r, g, b, texture in materials:
            self.open("Material", mname)
            self.floats([r, g, b, 1.0, 12.0, 0.1, 0.1, 0.1, 0.0, 0.0, 0.0])
            if texture:
                self.open("TextureFilename")
                self.string(texture)
                self.close()
            self.close()
        self.close()
        self.close()

    def frame(self, name, matrix):
        self.open("Frame", name)
        self.open("FrameTransformMatrix")
        self.floats(matrix)
        self.close()


def sdk_binary_with_templates():
    b = Bin(32)
    b.template("Mesh", 0, [(DWORD, "nVertices"), (ARRAY, "vertices"), (DWORD, "nFaces"), (ARRAY, "faces")])
    b.template("Frame", 1, [])
    b.open("Header")
    b.ints([1, 0, 1])
    b.close()
    b.frame("Scene_Root", ROOT)
    b.frame("Leaf", IDENTITY)
    b.mesh("LeafBlade", BLADE, BLADE_FACES, [("Blade", 0.9, 0.45, 0.1, "maple.png"), ("Vein", 0.7, 0.3, 0.1, None)])
    b.frame("LeafStalk", STALK_OFFSET)
    b.mesh("LeafStalk", STALK, STALK_FACES, [("Stalk", 0.4, 0.25, 0.1, None)], normals=False)
    b.close()
    b.close()
    b.close()
    write("maple_binary_templates.x", bytes(b.out))
    return bytes(b.out)


def binary_double_no_templates():
    b = Bin(64)
    b.frame("Root", IDENTITY)
    b.frame("Elm_Leaf", ROOT)
    b.mesh(None, BLADE, BLADE_FACES, [("Green", 0.3, 0.7, 0.2, "elm.png"), ("Yellow", 0.9, 0.8, 0.2, "elm.png")])
    b.close()
    b.close()
    write("elm_binary_double.x", bytes(b.out))


def malformed(binary):
    write("bad_face_index.x", "xof 0303txt 0032\nMesh Broken {\n 3;\n 0.0;1.0;0.0;,\n 1.0;0.0;0.0;,\n"
          " -1.0;0.0;0.0;;\n 1;\n 3;0,1,9;;\n}\n")
    write("bad_huge_count.x", "xof 0303txt 0032\nMesh Huge {\n 4294967295;\n 0.0;0.0;0.0;;\n 0;;\n}\n")
    write("bad_unclosed.x", "xof 0303txt 0032\nFrame Root {\n Mesh M {\n 3;\n 0.0;1.0;0.0;,\n 1.0;0.0;0.0;,\n"
          " -1.0;0.0;0.0;;\n 1;\n 3;0,1,2;;\n")
    write("bad_compressed.x", b"xof 0303tzip0032" + bytes(40))
    write("bad_truncated_binary.x", binary[: len(binary) * 2 // 3])
    b = Bin(32)
    b.mesh("NotANumber", [(0.0, 1.0), (float("nan"), 0.0), (-1.0, 0.0)], [(0, 1, 2)], [("M", 1, 1, 1, None)])
    write("bad_nan_binary.x", bytes(b.out))


if __name__ == "__main__":
    sdk_text_with_templates()
    modeller_text()
    plain_text_quads()
    binary = sdk_binary_with_templates()
    binary_double_no_templates()
    malformed(binary)
