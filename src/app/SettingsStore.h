#pragma once
// The user's settings, stored as INI through QSettings (organisation "Orvelle", application
// "Corvanne Maker" under the XDG config directory), read once and cached, written through at once.
// Starting with the desktop session is an XDG autostart entry that runs the player with "-d".

#include <QSettings>
#include <QString>

#include <array>
#include <memory>
#include <optional>

#include "app/SettingsSchema.h"

namespace corvanne::app {

class SettingsStore {
public:
    // The user's own settings and autostart folder; `programPath` is the player's executable.
    explicit SettingsStore(const QString& programPath);
    // Explicit places, for tests.
    SettingsStore(const QString& iniPath, const QString& autostartDir, const QString& programPath);

    int Get(Setting setting);
    bool Flag(Setting setting) { return Get(setting) != 0; }
    // Caches and writes the value; false when it could not be written (the cache keeps it, so the
    // running player still follows the change). Out-of-range values are refused.
    bool Set(Setting setting, int value);

    // The chosen scene's file, by absolute path; empty for the built-in scene.
    QString SceneFile() const;
    bool SetSceneFile(const QString& path);

    bool AutorunEnabled() const;
    bool SetAutorun(bool enabled);
    QString AutostartPath() const;
    QString IniPath() const { return settings_->fileName(); }

private:
    std::unique_ptr<QSettings> settings_;
    QString autostartDir_;
    QString programPath_;
    std::array<std::optional<int>, kSettings.size()> cache_;
};

// The Exec= value that starts `programPath` with "-d", quoted as desktop entries need.
QString AutorunExec(const QString& programPath);

} // namespace corvanne::app
