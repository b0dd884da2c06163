#pragma once
// Where the desktop icons' Cut, Copy and Paste go: Qt's clipboard, or on the Wayland background
// the seat's selection through the wallpaper's own connection.

#include <QMimeData>

#include <memory>

namespace corvanne::app {

class IconClipboard {
public:
    virtual ~IconClipboard() = default;
    // Takes the data.
    virtual void SetMimeData(QMimeData* data) = 0;
    // The clipboard's content, or null; valid until the next call.
    virtual const QMimeData* MimeData() = 0;
    virtual void Clear() = 0;
};

class QtIconClipboard final : public IconClipboard {
public:
    void SetMimeData(QMimeData* data) override;
    const QMimeData* MimeData() override;
    void Clear() override;
};

} // namespace corvanne::app
