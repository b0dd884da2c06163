#pragma once
// Butterflies: each instance is a body frame with two wing frames. The body's animation flies it
// about the description's rectangle (turning, climbing, gliding, banking) and beats the wings.

#include <memory>

#include "anim3d/Objects3D.h"

namespace corvanne {

class DS_ButterflyConstructor;

class AC_ButterflyWing final : public DS_AnimationBase {
public:
    void Animate(ModelFrame& frame) override;

    gfx::Matrix4 animation; // set by the body's animation every frame
    bool cull = false;
};

class AC_Butterfly final : public DS_AnimationBase {
public:
    // Draws the start position (x, then y) and then the heading from the scene's generator.
    explicit AC_Butterfly(DS_ButterflyConstructor& description);
    void Animate(ModelFrame& frame) override;

    void SetSize(std::uint32_t size);

    DS_ButterflyConstructor& description;
    AC_ButterflyWing* leftWing = nullptr; // owned by the wing frames
    AC_ButterflyWing* rightWing = nullptr;
    float wingAngle = 0;
    float wingSpeed = 100;
    float upperLimit = 55;
    float lowerLimit = -55;
    gfx::Vector3 position;
    ChaseValue verticalSpeed{50, 50, 250};
    ChaseValue heading;
    ChaseValue bank{0, 0, 50};
    ChaseValue forwardSpeed{50, 50, 350};
    gfx::Matrix4 tilt;
    gfx::Matrix4 mirror = gfx::Matrix4::scaling(-1, 1, 1);
    gfx::Matrix4 size;
    int gliding = 0;
    int climbing = 0;
    float lastDecision = 0;

private:
    void steerAtEdges();
    void decide();
    ParamBindingList bindings_;
};

class DS_ButterflyConstructor : public DS_ABObj_ConstructorT<DS_ButterflyConstructor, DS_3D_Obj_Ctrl> {
public:
    CORVANNE_RECORD(DS_ButterflyConstructor, 1)

    DS_ButterflyConstructor();

    void transfer(Archive& ar, int version) override;
    void BuildSets(DS_3DObjArray& object) override;
    std::unique_ptr<ModelFrame> MakeInstance() override;
    void AddInstanceFrames(const ModelFrame& root, std::vector<FrameSet3D>& sets) const override;

    // Not stored: the body's model is a library resource the document may embed.
    DS_MeshFile bodyMesh{68, u"common_res.dll"};
    DS_ImageFileLink bodyTexture{6, u"common_res.dll"};
    float wingScale = 1.0f;
};

} // namespace corvanne
