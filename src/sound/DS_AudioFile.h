#pragma once
// A background-music track of the scene: its name in the authoring tool and the audio file.

#include "document/FileData.h"
#include "document/Record.h"

namespace corvanne {

class DS_AudioFile : public DS_IOF_Item {
public:
    CORVANNE_RECORD(DS_AudioFile, 1)

    void transfer(Archive& ar, int) override {
        ar.io("name", name);
        ar.io("file", file);
    }

    ds_string name;
    // The bytes, and as its name the path of the author's source file (never opened).
    DS_Blob file;
};

} // namespace corvanne
