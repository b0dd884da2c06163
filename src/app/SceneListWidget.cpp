/*
 * Shows the chooser's scenes as one left-to-right row of thumbnail icons, with the chooser's
 * current scene selected. A click chooses that scene, and the add button asks the chooser to pick
 * and add one. The row is rebuilt from the chooser's list on each show, and on scenesChanged while
 * visible. A thumbnail that arrives later replaces the icon of the item whose stored path matches
 * it.
 */
#include "app/SceneListWidget.h"

#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/SceneChooser.h"
#include "app/SceneThumbnails.h"

namespace corvanne::app {
namespace {
// Each item keeps its scene's path under this role, so updateThumbnail can find the item when a
// picture for that path arrives.
constexpr int kPathRole = Qt::UserRole;
}

SceneListWidget::SceneListWidget(SceneChooser& chooser, SceneThumbnails& thumbnails, QWidget* parent)
    : QWidget(parent), chooser_(chooser), thumbnails_(thumbnails), list_(new QListWidget(this)),
      add_(new QPushButton(QStringLiteral("Add scene\u2026"), this)) {
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(SceneThumbnails::kWidth, SceneThumbnails::kHeight));
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setWrapping(false);
    list_->setFlow(QListView::LeftToRight);
    list_->setSpacing(6);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(SceneThumbnails::kHeight + 60);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    layout->addWidget(add_, 0, Qt::AlignRight);

    // An item's row is its scene index, because Refresh adds items in the chooser's order. The
    // refresh afterwards sets the selection from the chooser's current index rather than from the
    // click.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = list_->row(item);
        if (index != chooser_.CurrentIndex()) chooser_.Choose(index);
        Refresh();
    });
    connect(add_, &QPushButton::clicked, this, [this] { chooser_.PickAndAdd(this); });
    // While the widget is hidden, the row is left as it is; showEvent rebuilds it.
    connect(&chooser_, &SceneChooser::scenesChanged, this, [this] {
        if (isVisible()) Refresh();
    });
    connect(&thumbnails_, &SceneThumbnails::thumbnailReady, this, &SceneListWidget::updateThumbnail);
}

void SceneListWidget::showEvent(QShowEvent* event) {
    // Pictures are made only once someone looks at them.
    Refresh();
    QWidget::showEvent(event);
}

void SceneListWidget::Refresh() {
    // The list's signals stay blocked while it is cleared, refilled and given its current row, so
    // none of these changes reaches listeners.
    const QSignalBlocker blocker(list_);
    const std::vector<SceneEntry> scenes = chooser_.Scenes();
    list_->clear();
    for (const SceneEntry& scene : scenes) {
        auto* item = new QListWidgetItem(QIcon(thumbnails_.Thumbnail(scene)), scene.name, list_);
        item->setData(kPathRole, scene.path);
        item->setToolTip(scene.builtIn() ? scene.name : scene.path);
    }
    list_->setCurrentRow(chooser_.CurrentIndex());
}

void SceneListWidget::updateThumbnail(const QString& path) {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->data(kPathRole).toString() != path) continue;
        // The entry handed to Thumbnail is rebuilt from the item's label and the path the picture
        // was made for.
        const SceneEntry scene{item->text(), path};
        item->setIcon(QIcon(thumbnails_.Thumbnail(scene)));
    }
}

} // namespace corvanne::app
