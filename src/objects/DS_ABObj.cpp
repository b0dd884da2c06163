/*
 * Moves a description's name and, by record version, its depth and time line through an archive;
 * each frame it advances the time line and animates to the result.
 */
#include "objects/DS_ABObj.h"

#include "params/ParamIO.h"

namespace corvanne {

void DS_ABObj_Constructor::transfer(Archive& ar, int version) {
    field(ar, "name", name);
    if (version > 2) field(ar, "depth", depth);
    if (version > 1) transferMember(ar, "timeLine", timeLine);
}

void DS_ABObj::Update(double sceneTime) {
    DS_TimeLineControl& timeLine = description_->timeLine;
    timeLine.SetCycleTime(sceneTime);
    Animate(timeLine.Advance(sceneTime));
}

} // namespace corvanne
