#pragma once
// The scene library in the settings dialog: every scene with its picture, the playing one
// selected; a click plays the scene, as the tray menu's "Scene" submenu does.

#include <QWidget>

class QListWidget;
class QPushButton;

namespace corvanne::app {

class SceneChooser;
class SceneThumbnails;

class SceneListWidget : public QWidget {
    Q_OBJECT
public:
    SceneListWidget(SceneChooser& chooser, SceneThumbnails& thumbnails, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QPushButton* addScene() const { return add_; }
    // Lists the library again, pictures included.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateThumbnail(const QString& path);

    SceneChooser& chooser_;
    SceneThumbnails& thumbnails_;
    QListWidget* list_;
    QPushButton* add_;
};

} // namespace corvanne::app
