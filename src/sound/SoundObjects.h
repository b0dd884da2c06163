#pragma once
// Sound objects: the document descriptions of WAV and MP3 sounds and the runtime object that plays
// them. A sound lives in a slide's background list: it is updated each frame and switched on and off
// with its slide, and never drawn. Its time line decides when it plays.
//
// Sounds play from the bytes the document carries, never from a file a document names.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "document/FileData.h"
#include "objects/DS_ABObj.h"
#include "resources/FileLink.h"
#include "sound/SoundPlayers.h"

namespace corvanne {

namespace sound {
class AudioOutput;
}

// What every sound description shares: volume and pan, and the playing side it builds and drives.
// The kinds differ only in where their bytes come from and which player they build.
class DS_Sound_Ctrl : public DS_ABObj_Constructor {
public:
    CORVANNE_RECORD(DS_Sound_Ctrl, 3)

    DS_Sound_Ctrl() = default;
    // Copies the settings; the copy has no playing side until it is prepared.
    DS_Sound_Ctrl(const DS_Sound_Ctrl& other);

    // Versions before 3 also stored the time line's mode and hidden duration (in seconds).
    void transfer(Archive& ar, int version) override;
    // A DS_Sound owning a prepared copy of this description.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;

    // Builds the playing side from the file's bytes on `output` (once), applies volume and pan, and
    // fits the time line to the sound's length. False when the sound cannot play (see Error).
    bool Prepare(sound::AudioOutput& output, std::span<const std::uint8_t> fileBytes);
    void Stop();
    // Starts or stops playing by the time line's current phase; the time line has already been
    // stepped for this frame. Time line mode 0 asks for looping.
    void Update(double localTime);
    bool IsPlaying() const;
    // Why the sound is silent; empty while it can play.
    const std::string& Error() const;

    // The sound file's bytes as the document carries them; empty when it carries none.
    virtual std::span<const std::uint8_t> FileBytes(const ObjectContext& context) const = 0;

    MediaParamT<std::uint32_t> volume{100u}; // 0..100
    MediaParamT<std::uint32_t> pan{50u};     // 0..100, 50 centred

protected:
    // The unbuilt player of this kind of sound.
    virtual std::unique_ptr<sound::ClipSound> CreatePlayer(sound::AudioOutput& output) const = 0;
    // Why the sound is silent when the document carries no bytes for it.
    virtual std::string MissingBytesError() const = 0;

private:
    // The length the sound plays, in hundredths: the time line shows it for exactly that long, with
    // no fades.
    void FitTimeLine(std::uint32_t lengthHundredths);

    std::unique_ptr<sound::ClipSound> player_;
    std::string error_;
};

class DS_WAV_Constructor : public DS_ABObj_ConstructorT<DS_WAV_Constructor, DS_Sound_Ctrl> {
public:
    CORVANNE_RECORD(DS_WAV_Constructor, 1)

    void transfer(Archive& ar, int version) override;
    // The first file the document's resources hold under the link.
    std::span<const std::uint8_t> FileBytes(const ObjectContext& context) const override;

    DS_FileLink3 file;

protected:
    std::unique_ptr<sound::ClipSound> CreatePlayer(sound::AudioOutput& output) const override;
    std::string MissingBytesError() const override;
};

class DS_MP3_Constructor : public DS_ABObj_ConstructorT<DS_MP3_Constructor, DS_Sound_Ctrl> {
public:
    CORVANNE_RECORD(DS_MP3_Constructor, 1)

    void transfer(Archive& ar, int version) override;
    // The blob's bytes.
    std::span<const std::uint8_t> FileBytes(const ObjectContext& context) const override;

    // The MP3 file; its name is the author's source path, kept for writing the document back only.
    DS_Blob file;

protected:
    std::unique_ptr<sound::ClipSound> CreatePlayer(sound::AudioOutput& output) const override;
    // A blob without bytes only names a file on the author's disk, which is never opened.
    std::string MissingBytesError() const override;
};

// The runtime object of every sound description.
class DS_Sound final : public DS_ABObj {
public:
    // Prepares the description on `output` from `fileBytes` at once.
    DS_Sound(std::unique_ptr<DS_Sound_Ctrl> description, sound::AudioOutput& output,
             std::span<const std::uint8_t> fileBytes);
    ~DS_Sound() override;

    void Render(DS_ABRender&) override {}
    // Switching off stops the sound and keeps it from starting until switched on again.
    void SetVisible(bool visible) override;

    bool Enabled() const { return enabled_; }
    DS_Sound_Ctrl& Sound() { return static_cast<DS_Sound_Ctrl&>(Description()); }
    const DS_Sound_Ctrl& Sound() const { return static_cast<const DS_Sound_Ctrl&>(Description()); }

protected:
    void Animate(double localTime) override;

private:
    bool enabled_ = true;
};

} // namespace corvanne
