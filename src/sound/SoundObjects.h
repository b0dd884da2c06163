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
#include "resources/FileLink.h"
#include "objects/DS_ABObj.h"
#include "sound/SoundPlayers.h"

namespace corvanne {

namespace sound {
class AudioOutput;
}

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
    virtual bool Prepare(sound::AudioOutput& output, std::span<const std::uint8_t> fileBytes) = 0;
    virtual void Stop() = 0;
    // Starts or stops playing by the time line's current phase; the time line has already been
    // stepped for this frame.
    virtual void Update(double localTime) = 0;
    virtual bool IsPlaying() const = 0;
    // Why the sound is silent; empty while it can play.
    virtual const std::string& Error() const = 0;

    // The sound file's bytes as the document carries them; empty when it carries none.
    virtual std::span<const std::uint8_t> FileBytes(const ObjectContext& context) const = 0;

    MediaParamT<std::uint32_t> volume{100u}; // 0..100
    MediaParamT<std::uint32_t> pan{50u};     // 0..100, 50 centred

protected:
    // The length the sound plays, in hundredths: the time line shows it for exactly that long, with
    // no fades.
    void FitTimeLine(std::uint32_t lengthHundredths);
};

class DS_WAV_Constructor : public DS_ABObj_ConstructorT<DS_WAV_Constructor, DS_Sound_Ctrl> {
public:
    CORVANNE_RECORD(DS_WAV_Constructor, 1)

    DS_WAV_Constructor() = default;
    DS_WAV_Constructor(const DS_WAV_Constructor& other);
    ~DS_WAV_Constructor() override;

    void transfer(Archive& ar, int version) override;
    bool Prepare(sound::AudioOutput& output, std::span<const std::uint8_t> fileBytes) override;
    void Stop() override;
    void Update(double localTime) override;
    bool IsPlaying() const override;
    const std::string& Error() const override;
    // The first file the document's resources hold under the link.
    std::span<const std::uint8_t> FileBytes(const ObjectContext& context) const override;

    DS_FileLink3 file;

private:
    std::unique_ptr<sound::WavSound> player_;
    std::string error_;
};

class DS_MP3_Constructor : public DS_ABObj_ConstructorT<DS_MP3_Constructor, DS_Sound_Ctrl> {
public:
    CORVANNE_RECORD(DS_MP3_Constructor, 1)

    DS_MP3_Constructor() = default;
    DS_MP3_Constructor(const DS_MP3_Constructor& other);
    ~DS_MP3_Constructor() override;

    void transfer(Archive& ar, int version) override;
    bool Prepare(sound::AudioOutput& output, std::span<const std::uint8_t> fileBytes) override;
    void Stop() override;
    void Update(double localTime) override;
    bool IsPlaying() const override;
    const std::string& Error() const override;
    // The blob's bytes.
    std::span<const std::uint8_t> FileBytes(const ObjectContext& context) const override;

    // The MP3 file; its name is the author's source path, kept for writing the document back only.
    DS_Blob file;

private:
    std::unique_ptr<sound::Mp3Sound> player_;
    std::string error_;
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
