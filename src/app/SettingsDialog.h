#pragma once
// The settings dialog: a modeless window whose every change is stored and applied at once (no OK
// or Apply). It is created once and hidden and shown again; its controls follow changes made in
// the tray menu.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;

namespace corvanne::app {

class PlayerController;
class SceneChooser;
class SceneListWidget;
class SceneThumbnails;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(PlayerController& controller, QWidget* parent = nullptr);

    // Controls by role, for tests and for the tray's updates.
    QCheckBox* dontShowAtStartup() const { return dontShow_; }
    QCheckBox* startWithSession() const { return autorun_; }
    QCheckBox* showDesktopIcons() const { return icons_; }
    QCheckBox* muteSound() const { return mute_; }
    QComboBox* priority() const { return priority_; }
    QComboBox* picturePosition() const { return position_; }
    QSlider* volume() const { return volume_; }
    QComboBox* quality() const { return quality_; }
    QCheckBox* pauseWhenCovered() const { return pauseCovered_; }
    QCheckBox* pauseWhenLocked() const { return pauseLocked_; }
    QComboBox* onBattery() const { return onBattery_; }
    QPushButton* moreWallpapers() const { return gallery_; }
    QPushButton* openFaq() const { return faq_; }
    QPushButton* hideWindow() const { return hide_; }

    // Adds the scene library, with pictures, above the settings.
    void ShowScenes(SceneChooser& chooser, SceneThumbnails& thumbnails);
    SceneListWidget* scenes() const { return scenes_; }

    // Brings every control up to date with the stored state.
    void Refresh();
    // Escape and the close button hide the dialog, as "Hide this window" does.
    void reject() override;

private:
    PlayerController& controller_;
    QCheckBox* dontShow_;
    QCheckBox* autorun_;
    QCheckBox* icons_;
    QCheckBox* mute_;
    QComboBox* priority_;
    QComboBox* position_;
    QSlider* volume_;
    QComboBox* quality_;
    QCheckBox* pauseCovered_;
    QCheckBox* pauseLocked_;
    QComboBox* onBattery_;
    QPushButton* gallery_;
    QPushButton* faq_;
    QPushButton* hide_;
    SceneListWidget* scenes_ = nullptr;
};

} // namespace corvanne::app
