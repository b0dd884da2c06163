/*
 * Reads and writes the sound descriptions and turns each one into a DS_Sound that plays it.
 * CreateRuntimeObject clones the description and picks the device's output or a silent one. The
 * DS_Sound constructor then prepares the clone, which builds its player from the file bytes and
 * fits the time line to the sound's length. Each frame, Animate calls Update, which hands the time
 * line's phase to the player. Switching the object off stops it, and Animate skips Update until
 * the object is switched on again.
 */
#include "sound/SoundObjects.h"

#include <algorithm>
#include <limits>

#include "document/Registries.h"
#include "params/ParamIO.h"
#include "resources/DocResManager.h"
#include "sound/NullAudioOutput.h"
#include "sound/SoundDevice.h"

namespace corvanne {

namespace {

// Old records keep the hidden duration in whole seconds; a negative or oversized count would wrap in
// the unsigned hundredths, so it is held to the representable range instead.
std::uint32_t HundredthsFromSeconds(std::int32_t seconds) {
    // The count is widened to 64 bits before the multiply. For example, -3 seconds gives -300,
    // which is held at 0, and 50000000 seconds gives 5000000000, which is held at 4294967295.
    const std::int64_t hundredths = static_cast<std::int64_t>(seconds) * 100;
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(hundredths, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Sounds built without a sound device: the file is still read (and the time line fitted), nothing plays.
sound::AudioOutput& SilentOutput() {
    // One silent output is shared by every sound built without a device, and it is created on
    // first use.
    static sound::NullAudioOutput output;
    return output;
}

// Error returns this before Prepare has built a player, so it can still hand back a reference.
const std::string kNotPrepared = "not prepared";

} // namespace

DS_Sound_Ctrl::DS_Sound_Ctrl(const DS_Sound_Ctrl& other)
    : DS_ABObj_Constructor(other), volume(other.volume), pan(other.pan) {}

void DS_Sound_Ctrl::transfer(Archive& ar, int version) {
    field(ar, "volume", volume);
    field(ar, "pan", pan);
    // The locals start from the time line, so writing stores its current values truncated to whole
    // seconds (250 hundredths becomes 2). Only when reading are the loaded values put back.
    if (version < 3) {
        std::uint32_t mode = static_cast<std::uint32_t>(timeLine.mode.Get());
        std::int32_t hiddenMinimumSeconds = static_cast<std::int32_t>(timeLine.hidden.minimum.Get() / 100);
        std::int32_t hiddenMaximumSeconds = static_cast<std::int32_t>(timeLine.hidden.maximum.Get() / 100);
        ar.io("timeLineMode", mode);
        ar.io("hiddenMinimumSeconds", hiddenMinimumSeconds);
        ar.io("hiddenMaximumSeconds", hiddenMaximumSeconds);
        if (ar.reading()) {
            timeLine.mode.SetIfChanged(static_cast<std::int32_t>(mode));
            timeLine.hidden.minimum.SetIfChanged(HundredthsFromSeconds(hiddenMinimumSeconds));
            timeLine.hidden.maximum.SetIfChanged(HundredthsFromSeconds(hiddenMaximumSeconds));
        }
    }
    transferBase<DS_ABObj_Constructor>(ar, *this);
}

std::unique_ptr<DS_ABObj> DS_Sound_Ctrl::CreateRuntimeObject(const ObjectContext& context) const {
    // The cast relies on Clone returning an object of this description's own class.
    std::unique_ptr<DS_ABObj_Constructor> copy = Clone();
    std::unique_ptr<DS_Sound_Ctrl> description(static_cast<DS_Sound_Ctrl*>(copy.release()));
    sound::AudioOutput& output = context.sound ? context.sound->Output() : SilentOutput();
    // The copy's own bytes (or the resources'), which live as long as the runtime object.
    const std::span<const std::uint8_t> bytes = description->FileBytes(context);
    return std::make_unique<DS_Sound>(std::move(description), output, bytes);
}

bool DS_Sound_Ctrl::Prepare(sound::AudioOutput& output, std::span<const std::uint8_t> fileBytes) {
    // The player is built only once. A first call without bytes records the missing-bytes error
    // and leaves the player unprepared.
    if (!player_) {
        player_ = CreatePlayer(output);
        if (fileBytes.empty()) {
            error_ = MissingBytesError();
            return false;
        }
    }
    const bool playable = player_->Prepare(fileBytes, volume.Get(), pan.Get());
    // A length of 0 leaves the time line as it is. A WAV whose device clip failed still reports a
    // length, so its time line is still fitted.
    if (player_->LengthHundredths() > 0) FitTimeLine(player_->LengthHundredths());
    // The first recorded error is kept, so the missing-bytes message is not replaced by the
    // player's own.
    if (error_.empty()) error_ = player_->Error();
    return playable && error_.empty();
}

void DS_Sound_Ctrl::Stop() {
    if (player_) player_->Stop();
}

void DS_Sound_Ctrl::Update(double) {
    // Once an error is recorded nothing is driven, and without a player there is nothing to drive.
    if (player_ && error_.empty()) player_->Update(timeLine.CurrentPhase(), timeLine.mode.Get() == 0);
}

bool DS_Sound_Ctrl::IsPlaying() const { return player_ && player_->IsPlaying(); }

const std::string& DS_Sound_Ctrl::Error() const { return player_ ? error_ : kNotPrepared; }

void DS_Sound_Ctrl::FitTimeLine(std::uint32_t lengthHundredths) {
    timeLine.visible.minimum.SetIfChanged(lengthHundredths);
    timeLine.visible.maximum.SetIfChanged(lengthHundredths);
    timeLine.fadeIn.SetIfChanged(0u);
    timeLine.fadeOut.SetIfChanged(0u);
}

// WAV ---------------------------------------------------------------------------------------------

void DS_WAV_Constructor::transfer(Archive& ar, int) {
    field(ar, "file", file);
    transferBase<DS_Sound_Ctrl>(ar, *this);
}

std::span<const std::uint8_t> DS_WAV_Constructor::FileBytes(const ObjectContext& context) const {
    if (!context.resources) return {};
    const std::vector<DS_FileData>& files = context.resources->Files(file.Key());
    if (files.empty()) return {};
    return files.front().data;
}

std::unique_ptr<sound::ClipSound> DS_WAV_Constructor::CreatePlayer(sound::AudioOutput& output) const {
    return std::make_unique<sound::WavSound>(output);
}

std::string DS_WAV_Constructor::MissingBytesError() const { return "WAV: the document holds no file for the sound"; }

CORVANNE_REGISTER_OBJECT(DS_WAV_Constructor);

// MP3 ---------------------------------------------------------------------------------------------

void DS_MP3_Constructor::transfer(Archive& ar, int) {
    ar.io("file", file);
    transferBase<DS_Sound_Ctrl>(ar, *this);
}

std::span<const std::uint8_t> DS_MP3_Constructor::FileBytes(const ObjectContext&) const { return file.data; }

std::unique_ptr<sound::ClipSound> DS_MP3_Constructor::CreatePlayer(sound::AudioOutput& output) const {
    return std::make_unique<sound::Mp3Sound>(output);
}

std::string DS_MP3_Constructor::MissingBytesError() const { return "MP3: the document holds no bytes for the sound"; }

CORVANNE_REGISTER_OBJECT(DS_MP3_Constructor);

// Runtime object ----------------------------------------------------------------------------------

DS_Sound::DS_Sound(std::unique_ptr<DS_Sound_Ctrl> description, sound::AudioOutput& output,
                   std::span<const std::uint8_t> fileBytes)
    : DS_ABObj(std::move(description)) {
    // The result of Prepare is not kept here; Sound().Error() holds the reason the sound is
    // silent.
    Sound().Prepare(output, fileBytes);
}

// The voice is stopped while the description and its player still exist.
DS_Sound::~DS_Sound() { Sound().Stop(); }

void DS_Sound::SetVisible(bool visible) {
    if (!visible) Sound().Stop();
    enabled_ = visible;
    DS_ABObj::SetVisible(visible);
}

void DS_Sound::Animate(double localTime) {
    // enabled_ is the only gate: a switched-off sound skips Update, so its time line cannot start
    // it again.
    if (enabled_) Sound().Update(localTime);
}

} // namespace corvanne
