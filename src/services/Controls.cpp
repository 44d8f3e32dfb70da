#include "services/Controls.h"

#include "services/PictureButton.h"
#include "services/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

namespace kelvanor {

QGroupBox* MakeFrame(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* frame = MakeNamed<QGroupBox>(parent, name);
    // Frames are opaque: where two overlap, the later one covers the other.
    frame->setAutoFillBackground(true);
    PlaceTwips(frame, left, top, width, height);
    return frame;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height) {
    auto* label = MakeNamed<QLabel>(parent, name, caption);
    PlaceTwips(label, left, top, width, height);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height) {
    auto* button = MakeNamed<QPushButton>(parent, name, caption);
    PlaceTwips(button, left, top, width, height);
    return button;
}

PictureButton* MakePicture(const platform::Host& host, QWidget* parent, const char* name, int left,
                           int top, int width, int height) {
    auto* picture = new PictureButton(host, name, parent);
    PlaceTwips(picture, left, top, width, height);
    return picture;
}

WrappingOption::WrappingOption(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent) {}

void WrappingOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const QRect indicator = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    option.rect = indicator.translated(0, (height() - indicator.height()) / 2 - indicator.top());
    style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter, this);
    const QRect textArea = rect().adjusted(indicator.width() + 6, 0, 0, 0);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = painter.boundingRect(textArea, Qt::AlignVCenter | Qt::TextWordWrap, text());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

QString SelectedEntry(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    if (list->count() == 0 || item == nullptr || !item->isSelected()) {
        return {};
    }
    return item->text();
}

void RemoveSelectedEntry(QListWidget* list) {
    if (SelectedEntry(list).isEmpty()) {
        return;
    }
    delete list->takeItem(list->currentRow());
    list->clearSelection();
    list->setCurrentRow(-1, QItemSelectionModel::Clear);
}

void SetBold(QWidget* control) {
    QFont font = control->font();
    font.setBold(true);
    control->setFont(font);
}

void SetTextColor(QWidget* control, const QColor& color) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
}

} // namespace kelvanor
