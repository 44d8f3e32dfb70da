// SPDX-License-Identifier: GPL-3.0-or-later
// The notice window: title, icon and message of its notice; OK ends it.

#include "notice/NoticeWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using kelvanor::notice::Notice;
using kelvanor::notice::NoticeIcon;
using kelvanor::notice::NoticeWindow;

// Qt Test runs each private slot as a test. Q_OBJECT makes the slots known to it, which is why the
// generated moc file is included at the end.
class NoticeWindowTest : public QObject {
    Q_OBJECT

private:
    // Renders the icon in the window's own style and at that style's message box size. The result
    // is a QImage because its comparison goes by pixels.
    static QImage IconImage(const QWidget& window, QStyle::StandardPixmap which) {
        const int size =
            window.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &window);
        return window.style()->standardIcon(which).pixmap(size, size).toImage();
    }

private slots:
    void showsTheMessageAndOkClosesIt() {
        const Notice notice{"ZR Kelvanor", "The disk is full.\n\nFree some space.",
                            NoticeIcon::Warning};
        NoticeWindow window(notice);
        window.show();
        // QVERIFY leaves the slot on failure, so nothing below runs on a window that did not
        // appear.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.windowTitle(), QString("ZR Kelvanor"));
        // The child is looked up by object name, so renaming it in the window breaks the test; the
        // null check must come before the first use.
        auto* message = window.findChild<QLabel*>("Label1");
        QVERIFY(message != nullptr);
        QCOMPARE(message->text(), QString::fromStdString(notice.message));
        QVERIFY(message->isVisible());
        auto* icon = window.findChild<QLabel*>("Image1");
        QVERIFY(icon != nullptr);
        QVERIFY(!icon->pixmap().isNull());
        QCOMPARE(icon->pixmap().toImage(), IconImage(window, QStyle::SP_MessageBoxWarning));
        // A fixed-size window.
        QCOMPARE(window.minimumSize(), window.maximumSize());

        auto* ok = window.findChild<QPushButton*>("Command1");
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->text(), QString("OK"));
        // The click is handled before mouseClick returns, so the window's state can be checked at
        // once.
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    void informationNoticesShowTheInformationIcon() {
        NoticeWindow window(
            Notice{"ZR Kelvanor", "The Safe Area is empty.", NoticeIcon::Information});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* icon = window.findChild<QLabel*>("Image1");
        QVERIFY(icon != nullptr);
        QCOMPARE(icon->pixmap().toImage(), IconImage(window, QStyle::SP_MessageBoxInformation));
        // Were the style to draw both icons alike, the comparison above would prove nothing; this
        // line rules that out.
        QVERIFY(icon->pixmap().toImage() != IconImage(window, QStyle::SP_MessageBoxWarning));
    }

    void okIsTheDefaultButtonForTheEnterKey() {
        NoticeWindow window(Notice{"ZR Kelvanor", "Path not found.", NoticeIcon::Warning});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The key goes to the window and not to the button, so the dialog itself has to pass
        // Return on to OK.
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(NoticeWindowTest)
#include "NoticeWindowTest.moc"
