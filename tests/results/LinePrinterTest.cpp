// SPDX-License-Identifier: GPL-3.0-or-later
// The print job of lines that the results window's Print uses, on a printer
// to a PDF file: page after page, no line lost or cut at a page's end.
#include "results/LinePrinter.h"

#include <QPrinter>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvanor;

namespace {

// The lines of text of pages `first` to `last` of the PDF file, empty ones
// left out.
QStringList PdfLines(const QString& pdf, int first, int last) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", "-f", QString::number(first), "-l",
                                  QString::number(last), pdf, "-"});
    pdftotext.waitForFinished();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\n')) {
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed().remove(QChar('\f'));
        }
    }
    return lines;
}

int PdfPages(const QString& pdf) {
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {pdf});
    pdfinfo.waitForFinished();
    for (const QString& line : QString::fromUtf8(pdfinfo.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("Pages:")) {
            return line.mid(6).trimmed().toInt();
        }
    }
    return 0;
}

} // namespace

class LinePrinterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesGoOnTheNextPageWhenOneIsFull();
    void aPrinterThatCannotBeginPrintsNothing();
};

void LinePrinterTest::linesGoOnTheNextPageWhenOneIsFull() {
    QTemporaryDir out;
    const QString pdf = out.filePath("lines.pdf");
    QStringList lines;
    for (int i = 1; i <= 200; ++i) {
        lines << QString("Line %1").arg(i);
    }
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        LinePrinter job(printer);
        QVERIFY(job.ready());
        for (const QString& line : lines) {
            QVERIFY(job.Print(line));
        }
    }
    const int pages = PdfPages(pdf);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    // Each page holds the lines after those of the page before, as many as
    // the first (the last page the rest), and together they are all.
    const int perPage = static_cast<int>(PdfLines(pdf, 1, 1).size());
    QCOMPARE(pages, (200 + perPage - 1) / perPage);
    QStringList printed;
    for (int page = 1; page <= pages; ++page) {
        const QStringList onPage = PdfLines(pdf, page, page);
        QCOMPARE(static_cast<int>(onPage.size()), page < pages ? perPage : 200 - printed.size());
        printed << onPage;
    }
    QCOMPARE(printed, lines);
}

void LinePrinterTest::aPrinterThatCannotBeginPrintsNothing() {
    QTemporaryDir out;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath("no such folder/lines.pdf"));
    LinePrinter job(printer);
    QVERIFY(!job.ready());
    QVERIFY(!job.Print("Line 1"));
}

QTEST_MAIN(LinePrinterTest)
#include "LinePrinterTest.moc"
