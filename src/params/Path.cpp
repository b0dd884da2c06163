#include "params/Path.h"

namespace corvanne {

void PathCursor::Advance(float distance) {
    // A chain of fewer than two points has nowhere to go.
    if (!Walkable()) return;
    if (backwards_) {
        --position_;
        if (position_ == 0) backwards_ = false;
    } else {
        ++position_;
        if (position_ + 1 >= path_->Count()) backwards_ = true;
    }
    remaining -= distance;
}

} // namespace corvanne
