#pragma once
// The player's user-facing state and the commands of the tray menu and the settings dialog:
// each change is stored at once and applied to the running player through PlayerSink.

#include <QObject>
#include <QUrl>

#include "app/FramePacing.h"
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
    bool IconsShown() const { return iconsShown_; }
    bool Autorun() const { return settings_.AutorunEnabled(); }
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
    // Our desktop icons come later; until then this is only the shown/hidden state.
    bool iconsShown_ = true;
};

} // namespace corvanne::app
