#include "params/MediaParam.h"

#include <algorithm>

namespace corvanne {

MediaParam::~MediaParam() {
    for (MediaControl* control : controls_) control->OnParamDestroyed();
}

void MediaParam::Remove(MediaControl* control) { std::erase(controls_, control); }

void MediaParam::Notify(MediaControl* source) {
    // Indexing, not iterators: a control may attach another while being notified.
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i] != source) controls_[i]->OnParamChanged(source);
}

} // namespace corvanne
