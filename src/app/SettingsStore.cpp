/*
 * Keeps the settings in an INI file through QSettings, with a per-setting cache so that each value
 * is parsed and validated once and then served from memory. Writes go to the cache and the file
 * together, and every write syncs at once. The chosen scene file is read from the file on each
 * call, with no caching. The autostart entry is a desktop file whose Exec line is built by
 * AutorunExec; AutorunEnabled reads that line back and compares it with the same quoting.
 */
#include "app/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvanne::app {
namespace {

// The INI key is the spec's name exactly as written, including the quote characters some names
// carry.
QString key(Setting setting) { return QString::fromLatin1(SpecOf(setting).name.data(), SpecOf(setting).name.size()); }

const char kAutostartFile[] = "corvanne.desktop";
const char kSceneFileKey[] = "Scene file";

} // namespace

// Per-user location: QSettings picks the INI path from the organisation and application names, and
// autostart lives in the generic config folder.
SettingsStore::SettingsStore(const QString& programPath)
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvelle"),
                                            QStringLiteral("Corvanne Maker"))),
      autostartDir_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                    QStringLiteral("/autostart")),
      programPath_(programPath) {
    // With atomic sync required, a sync that cannot go through a temporary file reports an error
    // in status() rather than writing the file in place.
    settings_->setAtomicSyncRequired(true);
}

SettingsStore::SettingsStore(const QString& iniPath, const QString& autostartDir, const QString& programPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)), autostartDir_(autostartDir),
      programPath_(programPath) {
    settings_->setAtomicSyncRequired(true);
}

int SettingsStore::Get(Setting setting) {
    // Once filled, a cache slot is never refreshed from the file, so later edits to the INI file
    // by other programs are not seen by this store.
    auto& cached = cache_[static_cast<std::size_t>(setting)];
    if (!cached) {
        const QVariant stored = settings_->value(key(setting));
        // No key at all gives nullopt, so ValidatedValue returns the default; any stored value is
        // parsed as text, even one QSettings read as a number.
        if (!stored.isValid()) {
            cached = ValidatedValue(setting, std::nullopt);
        } else {
            const QByteArray text = stored.toString().toUtf8();
            cached = ValidatedValue(setting, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        }
    }
    return *cached;
}

bool SettingsStore::Set(Setting setting, int value) {
    const SettingSpec& spec = SpecOf(setting);
    // The range check comes before the cache is touched, so a refused value leaves both the cache
    // and the file unchanged.
    if (value < spec.minimum || value > spec.maximum) return false;
    cache_[static_cast<std::size_t>(setting)] = value;
    settings_->setValue(key(setting), value);
    // QSettings writes the INI file through a temporary file renamed into place.
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QString SettingsStore::SceneFile() const {
    const QString path = settings_->value(QLatin1String(kSceneFileKey)).toString();
    // Only an absolute path names a file; anything else (a hand edit) means the built-in scene.
    return QDir::isAbsolutePath(path) ? path : QString();
}

bool SettingsStore::SetSceneFile(const QString& path) {
    settings_->setValue(QLatin1String(kSceneFileKey), path);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QString SettingsStore::AutostartPath() const {
    return autostartDir_ + QLatin1Char('/') + QLatin1String(kAutostartFile);
}

// Example: a path holding a dollar sign gets two backslashes before it, each backslash in the path
// becomes four, and "100%" becomes "100%%"; the whole path is wrapped in quotes and followed by "
// -d".
QString AutorunExec(const QString& programPath) {
    // Inside quotes, ", `, $ and \ are escaped with a backslash; then the string-value escaping of
    // desktop entries doubles each backslash; a literal % is written %%.
    QString quoted;
    for (QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')) {
            quoted += QStringLiteral("\\\\");
            quoted += c;
        } else if (c == QLatin1Char('\\')) {
            quoted += QStringLiteral("\\\\\\\\");
        } else if (c == QLatin1Char('%')) {
            quoted += QStringLiteral("%%");
        } else {
            quoted += c;
        }
    }
    return QLatin1Char('"') + quoted + QStringLiteral("\" -d");
}

bool SettingsStore::AutorunEnabled() const {
    QFile file(AutostartPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QString expected = AutorunExec(programPath_);
    // The entry counts when it starts this program (path right after the opening quote).
    const QString prefix = expected.left(expected.size() - 4); // without the closing quote and " -d"
    while (!file.atEnd()) {
        // Only the first Exec= line is examined; the result comes from it, whatever follows in the
        // file.
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (line.startsWith(QLatin1String("Exec="))) {
            const QString value = line.mid(5);
            return value.startsWith(QLatin1Char('"')) && value.startsWith(prefix + QLatin1Char('"'));
        }
    }
    return false;
}

bool SettingsStore::SetAutorun(bool enabled) {
    const QString path = AutostartPath();
    // Disabling succeeds when there is no entry to remove; the folder is not created in that case.
    if (!enabled) return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(autostartDir_)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Corvanne\n"
                                         "Comment=Animated desktop wallpaper\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(AutorunExec(programPath_));
    file.write(entry.toUtf8());
    // QSaveFile only replaces the entry on commit, so a failed write leaves any earlier entry as
    // it was.
    return file.commit();
}

} // namespace corvanne::app
