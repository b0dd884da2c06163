#pragma once
// Which scene plays: the choice from the library (tray menu, settings dialog), a file opened from
// the file manager or sent over the control socket, the stored choice at start. A scene that does
// not load is reported and the current one plays on; no file is ever changed or removed.

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include "app/SceneLibrary.h"

class QWidget;

namespace corvanne::app {

class SettingsStore;

class SceneChooser : public QObject {
    Q_OBJECT
public:
    // Plays the scene in `bytes` (empty: the built-in one) in the running player; false with the
    // loader's message when it does not load.
    using Switcher = std::function<bool(const QByteArray& bytes, QString* error)>;

    SceneChooser(SceneLibrary library, SettingsStore& settings, SceneCheck check, QObject* parent = nullptr);
    void SetSwitcher(Switcher switcher) { switcher_ = std::move(switcher); }
    // Off in tests: failures and offers then only go to stderr and the signals.
    void SetInteractive(bool on) { interactive_ = on; }

    const SceneLibrary& Library() const { return library_; }
    std::vector<SceneEntry> Scenes() const { return library_.Scenes(); }
    // The playing scene's file (empty: the built-in scene) and name.
    const QString& CurrentPath() const { return currentPath_; }
    QString CurrentName() const;
    // The playing scene's index in Scenes(), or -1.
    int CurrentIndex() const { return library_.IndexOf(currentPath_); }

    // The scene to start with: the stored choice when it still loads, else the built-in one (with
    // a message on stderr). Sets the current path to what it gives.
    QByteArray StartupScene();
    // Sets what is playing without switching (the scene given on the command line at start).
    void SetStartedWith(const QString& path) { currentPath_ = path; }

    // The library's scene at `index`: switches and stores the choice.
    bool Choose(int index, QString* error = nullptr);
    // Any scene file: switches and stores the choice; a file outside the library is offered for adding.
    bool PlayFile(const QString& path, QString* error = nullptr);
    // Asks (without waiting) whether a playing file outside the library should be added.
    void OfferToAdd(const QString& path);
    // Copies the file into the library and plays it.
    bool AddAndPlay(const QString& path, QString* error = nullptr);
    // Opens a file dialog (not waited for) whose chosen file is added and played.
    void PickAndAdd(QWidget* parent = nullptr);
    QFileDialog* OpenFileDialog() const { return fileDialog_; }

    // A tray menu command of the "Scene" submenu.
    void ExecuteMenuCommand(int command);

signals:
    // The playing scene or the library changed.
    void scenesChanged();
    // A scene failed to load or be added; the message says why.
    void failed(const QString& message);
    // A file outside the library is playing; the user may add it.
    void addOffered(const QString& path);

private:
    bool switchTo(const QString& path, QString* error);
    void report(const QString& message);

    SceneLibrary library_;
    SettingsStore& settings_;
    SceneCheck check_;
    Switcher switcher_;
    QString currentPath_;
    bool interactive_ = true;
    QPointer<QFileDialog> fileDialog_;
};

} // namespace corvanne::app
