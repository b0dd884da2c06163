/*
 * Builds a non-modal settings window whose widgets mirror PlayerController's state and pass each
 * user change back through its setters. Refresh copies the controller's values into the widgets
 * with their signals blocked, so filling them never feeds back into the controller. It runs once
 * before the change handlers are connected and again on each stateChanged. ShowScenes adds the
 * scene list only once, and closing the dialog only hides it, so it can be shown again with its
 * widgets intact.
 */
#include "app/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/PlayerController.h"
#include "app/SceneListWidget.h"
#include "app/TrayIcon.h"

namespace corvanne::app {

SettingsDialog::SettingsDialog(PlayerController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setWindowTitle(QStringLiteral("Settings"));
    setWindowIcon(CorvanneIcon());
    // Non-modal, so the program's other windows stay usable while it is open.
    setModal(false);

    auto* about = new QLabel(QStringLiteral("Corvanne animated wallpaper\nby Orvelle"), this);
    about->setAlignment(Qt::AlignCenter);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    gallery_ = new QPushButton(QStringLiteral("Get more wallpapers\u2026"), this);
    faq_ = new QPushButton(QStringLiteral("Open FAQ"), this);
    hide_ = new QPushButton(QStringLiteral("Hide this window"), this);
    dontShow_ = new QCheckBox(QStringLiteral("Don\u2019t show this at startup"), this);
    autorun_ = new QCheckBox(QStringLiteral("Start with the desktop session"), this);

    auto* group = new QGroupBox(QStringLiteral("Settings"), this);
    priority_ = new QComboBox(group);
    // A combo box's item order is the value it stands for: the chosen index goes to the controller
    // as it is, and Refresh sets the index from the controller's value, so reordering the items
    // changes which setting is stored.
    priority_->addItems({QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")});
    position_ = new QComboBox(group);
    position_->addItems({QStringLiteral("Stretch"), QStringLiteral("Fit"), QStringLiteral("Fill")});
    icons_ = new QCheckBox(QStringLiteral("Show desktop icons"), group);
    mute_ = new QCheckBox(QStringLiteral("Mute sound"), group);
    volume_ = new QSlider(Qt::Horizontal, group);
    volume_->setRange(0, 100);
    volume_->setTickInterval(10);
    volume_->setTickPosition(QSlider::TicksBelow);
    quality_ = new QComboBox(group);
    // These indices are cast to and from RenderQuality, so the four items have to follow that
    // enum's order.
    quality_->addItems(
        {QStringLiteral("Automatic"), QStringLiteral("Full"), QStringLiteral("Balanced"), QStringLiteral("Economy")});
    pauseCovered_ = new QCheckBox(QStringLiteral("Pause when a fullscreen window covers it"), group);
    pauseLocked_ = new QCheckBox(QStringLiteral("Pause when the screen is locked"), group);
    onBattery_ = new QComboBox(group);
    // The same holds for these items and the controller's OnBatteryAction value.
    onBattery_->addItems({QStringLiteral("Keep playing"), QStringLiteral("Economy quality"), QStringLiteral("Pause")});

    // In each row a label takes column 0 and its control column 1, while the check boxes and the
    // slider span both columns.
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Execution priority:"), group), 0, 0);
    grid->addWidget(priority_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Picture position:"), group), 1, 0);
    grid->addWidget(position_, 1, 1);
    grid->addWidget(icons_, 2, 0, 1, 2);
    grid->addWidget(mute_, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Sound volume"), group), 4, 0, 1, 2);
    grid->addWidget(volume_, 5, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Quality:"), group), 6, 0);
    grid->addWidget(quality_, 6, 1);
    grid->addWidget(pauseCovered_, 7, 0, 1, 2);
    grid->addWidget(pauseLocked_, 8, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("On battery:"), group), 9, 0);
    grid->addWidget(onBattery_, 9, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(gallery_);
    left->addWidget(faq_);
    left->addWidget(hide_);
    left->addStretch();
    left->addWidget(dontShow_);
    left->addWidget(autorun_);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    // The stretch factor gives the settings group the extra width; the button column keeps its
    // natural width.
    columns->addWidget(group, 1);
    auto* top = new QVBoxLayout(this);
    top->addWidget(about);
    top->addWidget(line);
    top->addLayout(columns);

    // Refresh runs before the connections below, so filling in the first values calls no setter.
    Refresh();

    connect(gallery_, &QPushButton::clicked, this, [this] { emit controller_.openUrlRequested(GalleryUrl()); });
    connect(faq_, &QPushButton::clicked, this, [this] { emit controller_.openUrlRequested(FaqUrl()); });
    connect(hide_, &QPushButton::clicked, this, &SettingsDialog::reject);
    // The box says "don't show" while the controller stores "show", hence the inversion.
    connect(dontShow_, &QCheckBox::toggled, this, [this](bool on) { controller_.SetShowDialogAtStart(!on); });
    connect(autorun_, &QCheckBox::toggled, this, [this](bool on) { controller_.SetAutorun(on); });
    connect(icons_, &QCheckBox::toggled, this, [this](bool on) { controller_.SetIconsShown(on); });
    connect(mute_, &QCheckBox::toggled, this, [this](bool on) { controller_.SetMuted(on); });
    // activated: the user's choice only, not our own updates.
    connect(priority_, &QComboBox::activated, this, [this](int index) { controller_.SetSleepTime(index); });
    connect(position_, &QComboBox::activated, this, [this](int index) { controller_.SetPicturePosition(index); });
    connect(quality_, &QComboBox::activated, this, [this](int index) { controller_.SetQuality(index); });
    connect(onBattery_, &QComboBox::activated, this, [this](int index) { controller_.SetOnBatteryAction(index); });
    connect(pauseCovered_, &QCheckBox::toggled, this, [this](bool on) { controller_.SetPauseWhenCovered(on); });
    connect(pauseLocked_, &QCheckBox::toggled, this, [this](bool on) { controller_.SetPauseWhenLocked(on); });
    // valueChanged fires for each step while the slider is dragged, so the controller is told
    // every volume in between.
    connect(volume_, &QSlider::valueChanged, this, [this](int value) { controller_.SetVolume(value); });
    // Changes made elsewhere reach the controller and come back to this dialog through
    // stateChanged.
    connect(&controller_, &PlayerController::stateChanged, this, &SettingsDialog::Refresh);
}

void SettingsDialog::Refresh() {
    // Check boxes emit toggled and the slider emits valueChanged on programmatic changes too;
    // without the blockers each set below would call the controller and raise stateChanged again.
    const QSignalBlocker b1(dontShow_), b2(autorun_), b3(icons_), b4(mute_), b5(priority_), b6(position_), b7(volume_),
        b8(quality_), b9(pauseCovered_), b10(pauseLocked_), b11(onBattery_);
    dontShow_->setChecked(!controller_.ShowDialogAtStart());
    autorun_->setChecked(controller_.Autorun());
    icons_->setChecked(controller_.IconsShown());
    mute_->setChecked(controller_.Muted());
    priority_->setCurrentIndex(controller_.SleepTime());
    position_->setCurrentIndex(controller_.PicturePosition());
    volume_->setValue(controller_.Volume());
    quality_->setCurrentIndex(static_cast<int>(controller_.Quality()));
    pauseCovered_->setChecked(controller_.PauseWhenCovered());
    pauseLocked_->setChecked(controller_.PauseWhenLocked());
    onBattery_->setCurrentIndex(static_cast<int>(controller_.OnBatteryAction()));
}

void SettingsDialog::ShowScenes(SceneChooser& chooser, SceneThumbnails& thumbnails) {
    // A second call does nothing, so only one scene list is ever added.
    if (scenes_) return;
    auto* group = new QGroupBox(QStringLiteral("Scene"), this);
    scenes_ = new SceneListWidget(chooser, thumbnails, group);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(scenes_);
    // Below the about text and its line.
    static_cast<QVBoxLayout*>(this->layout())->insertWidget(2, group);
}

// Both the Escape key and the Hide button go through reject. Hiding instead of finishing the
// dialog keeps its object and its scene list alive for the next showing.
void SettingsDialog::reject() { hide(); }

} // namespace corvanne::app
