#include "services/PictureButton.h"

#include "platform/TextFile.h"

#include <QMouseEvent>
#include <QPixmap>

namespace kelvanor {

PictureButton::PictureButton(const platform::Host& host, const char* objectName, QWidget* parent)
    : QLabel(parent), host_(host) {
    setObjectName(QString::fromLatin1(objectName));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMouseTracking(true);
}

void PictureButton::SetBitmaps(std::string released, std::string pressed) {
    released_ = std::move(released);
    pressed_ = std::move(pressed);
}

bool PictureButton::LoadBitmap(const std::string& path) {
    auto bytes = platform::ReadFileBytes(host_, path);
    if (!bytes) {
        return false;
    }
    QPixmap picture;
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                              static_cast<uint>(bytes->size()))) {
        return false;
    }
    setPixmap(picture);
    return true;
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    ShowPressed();
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    ShowReleased();
    event->accept();
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

} // namespace kelvanor
