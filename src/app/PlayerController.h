#pragma once
// The player's user-facing state and the commands of the tray menu and the settings dialog:
// each change is stored at once and applied to the running player through PlayerSink.

#include <QObject>
#include <QUrl>

#include <optional>

#include "app/FramePacing.h"
#include "app/PauseReasons.h"
#include "app/SettingsStore.h"
#include "app/TrayMenuModel.h"

namespace corvanne::app {

// What the running player does with a changed setting.
class PlayerSink {
public:
    virtual ~PlayerSink() = default;
    virtual void ApplyPicturePosition(int position) = 0;
    virtual void ApplyVolume(int volume, bool muted) = 0;
    virtual void ApplyIconSmoothing(bool on) = 0;
    virtual void ApplyFrameInterval(int intervalMs) = 0;
    virtual void ApplyQuality(RenderQuality quality) = 0;
    virtual void ApplyIconsShown(bool shown) = 0;
};

QUrl GalleryUrl();
QUrl FaqUrl();

class PlayerController : public QObject {
    Q_OBJECT
public:
    // `sink` may be null (nothing running yet) and set later.
    PlayerController(SettingsStore& settings, PlayerSink* sink, QObject* parent = nullptr);
    void SetSink(PlayerSink* sink) { sink_ = sink; }
    // Applies every stored setting to the sink (start-up, and after resume).
    void ApplyAll();

    int PicturePosition() { return settings_.Get(Setting::PicPos); }
    int SleepTime() { return settings_.Get(Setting::SleepTime); }
    int FrameInterval();
    int Volume() { return settings_.Get(Setting::SoundVolume); }
    bool Muted() { return settings_.Flag(Setting::Mute); }
    bool IconSmoothing() { return settings_.Flag(Setting::IconSmoothing); }
    bool ShowDialogAtStart() { return settings_.Flag(Setting::ShowDialog); }
    bool IconsShown() { return settings_.Flag(Setting::ShowIcons); }
    bool Autorun() const { return settings_.AutorunEnabled(); }
    bool PauseWhenCovered() { return settings_.Flag(Setting::PauseWhenCovered); }
    bool PauseWhenLocked() { return settings_.Flag(Setting::PauseWhenLocked); }
    BatteryAction OnBatteryAction() { return static_cast<BatteryAction>(settings_.Get(Setting::OnBattery)); }
    // The quality chosen for this run: the command line's, else the stored one.
    RenderQuality Quality();
    // What frames are drawn at now: the chosen quality, or Economy while on battery when so set.
    RenderQuality EffectiveQuality() { return batteryEconomy_ ? RenderQuality::Economy : Quality(); }
    MenuState CurrentMenuState();

    void SetPicturePosition(int position);
    void SetSleepTime(int index);
    void SetVolume(int volume);
    void SetMuted(bool muted);
    void ToggleMute() { SetMuted(!Muted()); }
    void SetIconSmoothing(bool on);
    void SetIconsShown(bool shown);
    void SetShowDialogAtStart(bool show);
    void SetAutorun(bool enabled);
    void SetPauseWhenCovered(bool on);
    void SetPauseWhenLocked(bool on);
    void SetOnBatteryAction(int action);
    // Stores the quality (0..3, as RenderQuality); it replaces a quality given on the command line.
    void SetQuality(int quality);
    // A quality for this run only (--quality), not stored.
    void OverrideQuality(RenderQuality quality);
    // Economy quality while on battery, the chosen one again on mains.
    void SetBatteryEconomy(bool on);

    // A tray-menu command id; unknown ids are ignored.
    void ExecuteMenuCommand(int command);

signals:
    // Any setting changed; views refresh their controls.
    void stateChanged();
    void quitRequested();
    void settingsRequested();
    void openUrlRequested(const QUrl& url);

private:
    SettingsStore& settings_;
    PlayerSink* sink_;
    std::optional<RenderQuality> qualityOverride_;
    bool batteryEconomy_ = false;
};

} // namespace corvanne::app
