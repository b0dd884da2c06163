/*
 * Keeps the playing scene's path and moves to a new one through switchTo. switchTo reads the file
 * and hands its bytes to the player's switcher; only on success does it update the current path,
 * the stored choice and listeners. Choose, PlayFile, AddAndPlay and the tray commands all lead
 * there. Failures go through report, which logs, emits failed and, when interactive, shows a
 * non-modal box.
 */
#include "app/Log.h"
#include "app/SceneChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>


#include "app/SettingsStore.h"
#include "app/TrayMenuModel.h"

namespace corvanne::app {

SceneChooser::SceneChooser(SceneLibrary library, SettingsStore& settings, SceneCheck check, QObject* parent)
    : QObject(parent), library_(std::move(library)), settings_(settings), check_(std::move(check)) {}

QString SceneChooser::CurrentName() const {
    // An empty path stands for the built-in scene, which Scenes() always puts first, so front()
    // never reads an empty list.
    return currentPath_.isEmpty() ? library_.Scenes().front().name : SceneDisplayName(currentPath_);
}

QByteArray SceneChooser::StartupScene() {
    // Cleared first so that each early return leaves the built-in scene as current, matching the
    // empty bytes returned.
    currentPath_.clear();
    const QString stored = settings_.SceneFile();
    if (stored.isEmpty()) return {};
    QByteArray bytes;
    QString error;
    if (!ReadSceneFile(stored, &bytes, &error) || (check_ && !check_(bytes, &error))) {
        Log(LogLevel::Warning,
            QStringLiteral("the chosen scene %1 does not load, playing the built-in scene: %2").arg(stored, error));
        return {};
    }
    currentPath_ = stored;
    return bytes;
}

bool SceneChooser::switchTo(const QString& path, QString* error) {
    QByteArray bytes;
    QString reason;
    // An empty path skips reading: the empty bytes ask the switcher for the built-in scene.
    bool ok = path.isEmpty() || ReadSceneFile(path, &bytes, &reason);
    if (ok && !switcher_) {
        reason = QStringLiteral("no player is running");
        ok = false;
    }
    if (ok) ok = switcher_(bytes, &reason);
    // On any failure the current path and the stored choice keep their old values.
    if (!ok) {
        const QString message =
            path.isEmpty() ? reason : QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
        if (error) *error = message;
        report(message);
        return false;
    }
    currentPath_ = path;
    // A failure to store is only logged: the switch already happened, so true is still returned.
    if (!settings_.SetSceneFile(path))
        Log(LogLevel::Warning, QStringLiteral("cannot store the chosen scene in %1").arg(settings_.IniPath()));
    emit scenesChanged();
    return true;
}

bool SceneChooser::Choose(int index, QString* error) {
    const std::vector<SceneEntry> scenes = library_.Scenes();
    if (index < 0 || index >= static_cast<int>(scenes.size())) {
        if (error) *error = QStringLiteral("no such scene");
        return false;
    }
    return switchTo(scenes[static_cast<std::size_t>(index)].path, error);
}

bool SceneChooser::PlayFile(const QString& path, QString* error) {
    // Made absolute so that the stored path and the library lookup compare equal to the absolute
    // paths Scenes() lists.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!switchTo(absolute, error)) return false;
    if (!library_.Contains(absolute)) OfferToAdd(absolute);
    return true;
}

bool SceneChooser::AddAndPlay(const QString& path, QString* error) {
    QString reason;
    // The library copy, not the picked file, is what then plays and is stored.
    const QString added = library_.Add(path, check_, &reason);
    if (added.isEmpty()) {
        if (error) *error = reason;
        report(reason);
        return false;
    }
    emit scenesChanged();
    return switchTo(added, error);
}

void SceneChooser::PickAndAdd(QWidget* parent) {
    // An open dialog is brought to the front instead of opening a second one; the QPointer turns
    // null once WA_DeleteOnClose deletes it.
    if (fileDialog_) {
        fileDialog_->raise();
        fileDialog_->activateWindow();
        return;
    }
    auto* dialog = new QFileDialog(parent, QStringLiteral("Add scene"), QString(),
                                   QStringLiteral("Scenes (*.scene);;All files (*)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog: the same on every desktop, and no portal to wait for.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) { AddAndPlay(file); });
    fileDialog_ = dialog;
    dialog->open();
}

void SceneChooser::ExecuteMenuCommand(int command) {
    if (command == kCommandAddScene) {
        PickAndAdd();
    } else if (command >= kCommandFirstScene && command <= kCommandLastScene) {
        // Command kCommandFirstScene maps to index 0, the built-in scene. An id past the current
        // list is refused by Choose's range check.
        Choose(command - kCommandFirstScene);
    }
}

void SceneChooser::report(const QString& message) {
    Log(LogLevel::Error, message);
    emit failed(message);
    if (!interactive_) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Scene not played"),
                                QStringLiteral("The scene cannot be played.\n\n%1").arg(message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void SceneChooser::OfferToAdd(const QString& path) {
    emit addOffered(path);
    if (!interactive_) return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Add scene to library"),
                                QStringLiteral("%1 is not in your scene library.").arg(QFileInfo(path).fileName()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    QPushButton* add = box->addButton(QStringLiteral("Add to library"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    box->setDefaultButton(add);
    // Captures path by value, since the box outlives this call; the copy only becomes current and
    // stored if the add succeeds.
    connect(add, &QPushButton::clicked, this, [this, path] {
        QString reason;
        const QString added = library_.Add(path, check_, &reason);
        if (added.isEmpty()) {
            report(reason);
            return;
        }
        // The copy is what plays from now on: the stored choice follows it.
        currentPath_ = added;
        settings_.SetSceneFile(added);
        emit scenesChanged();
    });
    box->show();
}

} // namespace corvanne::app
