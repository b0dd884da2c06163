/*
 * Stores the player's settings and pushes each change to the sink, when there is one, then emits
 * stateChanged for listeners such as the pause rules. ApplyAll pushes every setting at once, and
 * menu commands map onto the setters. The effective quality combines a stored choice, a possible
 * override and the battery economy flag.
 */
#include "app/PlayerController.h"

#include "app/FramePacing.h"

namespace corvanne::app {
namespace {
// The maker's web site; the pages' paths and queries are fixed.
const char kSite[] = "https://www.orvelle.example";
} // namespace

// Both help addresses are the site base joined with a fixed path and query; nothing varies per
// call.
QUrl GalleryUrl() {
    return QUrl(QString::fromLatin1(kSite) +
                QStringLiteral("/gallery.php?page=wallpaper&utm_source=wallpaper&utm_medium=gallery&utm_campaign="
                               "customer_content&utm_nooverride=1"));
}

QUrl FaqUrl() {
    return QUrl(QString::fromLatin1(kSite) +
                QStringLiteral("/faq.php?product=quorlin&utm_source=wallpaper&utm_medium=help&utm_campaign="
                               "customer_content&utm_nooverride=1"));
}

PlayerController::PlayerController(SettingsStore& settings, PlayerSink* sink, QObject* parent)
    : QObject(parent), settings_(settings), sink_(sink) {}

int PlayerController::FrameInterval() { return FrameIntervalMs(SleepTime()); }

void PlayerController::ApplyAll() {
    // Without a sink nothing is applied, and no stateChanged is emitted here.
    if (!sink_) return;
    sink_->ApplyPicturePosition(PicturePosition());
    sink_->ApplyIconSmoothing(IconSmoothing());
    sink_->ApplyIconsShown(IconsShown());
    sink_->ApplyVolume(Volume(), Muted());
    sink_->ApplyFrameInterval(FrameInterval());
    sink_->ApplyQuality(EffectiveQuality());
}

RenderQuality PlayerController::Quality() {
    // An override from OverrideQuality wins over the stored choice until SetQuality clears it.
    return qualityOverride_ ? *qualityOverride_ : static_cast<RenderQuality>(settings_.Get(Setting::Quality));
}

MenuState PlayerController::CurrentMenuState() { return {PicturePosition(), IconsShown(), IconSmoothing()}; }

void PlayerController::SetPicturePosition(int position) {
    // Out-of-range values are ignored: nothing is stored, applied or signalled. 0, 1 and 2 are the
    // positions that the Stretch, Fit and Fill commands set.
    if (position < 0 || position > 2) return;
    settings_.Set(Setting::PicPos, position);
    if (sink_) sink_->ApplyPicturePosition(position);
    emit stateChanged();
}

void PlayerController::SetSleepTime(int index) {
    // Indexes 0 to 2 are stored; the sink gets the interval in milliseconds from FrameIntervalMs.
    if (index < 0 || index > 2) return;
    settings_.Set(Setting::SleepTime, index);
    if (sink_) sink_->ApplyFrameInterval(FrameIntervalMs(index));
    emit stateChanged();
}

void PlayerController::SetVolume(int volume) {
    if (volume < 0 || volume > 100) return;
    settings_.Set(Setting::SoundVolume, volume);
    // Volume and mute are applied together, each keeping the stored value of the other.
    if (sink_) sink_->ApplyVolume(volume, Muted());
    emit stateChanged();
}

void PlayerController::SetMuted(bool muted) {
    settings_.Set(Setting::Mute, muted ? 1 : 0);
    if (sink_) sink_->ApplyVolume(Volume(), muted);
    emit stateChanged();
}

void PlayerController::SetIconSmoothing(bool on) {
    settings_.Set(Setting::IconSmoothing, on ? 1 : 0);
    if (sink_) sink_->ApplyIconSmoothing(on);
    emit stateChanged();
}

void PlayerController::SetIconsShown(bool shown) {
    // Only our own layer: no other program's desktop settings are touched.
    settings_.Set(Setting::ShowIcons, shown ? 1 : 0);
    if (sink_) sink_->ApplyIconsShown(shown);
    emit stateChanged();
}

void PlayerController::SetShowDialogAtStart(bool show) {
    settings_.Set(Setting::ShowDialog, show ? 1 : 0);
    // Settings with no sink effect still signal, so listeners re-read them.
    emit stateChanged();
}

void PlayerController::SetAutorun(bool enabled) {
    settings_.SetAutorun(enabled);
    emit stateChanged();
}

void PlayerController::SetPauseWhenCovered(bool on) {
    settings_.Set(Setting::PauseWhenCovered, on ? 1 : 0);
    // PauseRules re-derives its reasons on this signal, so the change takes effect at once.
    emit stateChanged();
}

void PlayerController::SetPauseWhenLocked(bool on) {
    settings_.Set(Setting::PauseWhenLocked, on ? 1 : 0);
    emit stateChanged();
}

void PlayerController::SetOnBatteryAction(int action) {
    if (action < 0 || action > 2) return;
    settings_.Set(Setting::OnBattery, action);
    emit stateChanged();
}

void PlayerController::SetQuality(int quality) {
    // Four values, 0 to 3, are accepted, and storing a choice drops any override.
    if (quality < 0 || quality > 3) return;
    settings_.Set(Setting::Quality, quality);
    qualityOverride_.reset();
    if (sink_) sink_->ApplyQuality(EffectiveQuality());
    emit stateChanged();
}

void PlayerController::OverrideQuality(RenderQuality quality) {
    qualityOverride_ = quality;
    if (sink_) sink_->ApplyQuality(EffectiveQuality());
    emit stateChanged();
}

void PlayerController::SetBatteryEconomy(bool on) {
    // Emits no stateChanged: PauseRules::update calls this and runs on stateChanged, so a signal
    // here would re-enter it.
    if (on == batteryEconomy_) return;
    batteryEconomy_ = on;
    if (sink_) sink_->ApplyQuality(EffectiveQuality());
}

void PlayerController::ExecuteMenuCommand(int command) {
    switch (command) {
    // Toggles read the stored value first; unknown commands do nothing.
    case kCommandExit: emit quitRequested(); break;
    case kCommandMoreWallpapers: emit openUrlRequested(GalleryUrl()); break;
    case kCommandSettings: emit settingsRequested(); break;
    case kCommandToggleIcons: SetIconsShown(!IconsShown()); break;
    case kCommandToggleMute: ToggleMute(); break;
    case kCommandIconSmoothing: SetIconSmoothing(!IconSmoothing()); break;
    case kCommandStretch: SetPicturePosition(0); break;
    case kCommandFit: SetPicturePosition(1); break;
    case kCommandFill: SetPicturePosition(2); break;
    default: break;
    }
}

} // namespace corvanne::app
