// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-pictures OUTDIR: draws the bitmaps of the picture buttons, the
// drive-kind pictures, the program icon and the splash into OUTDIR.
// kelvanor-pictures --sheet FILE [SCALE]: draws all of them, enlarged, on one
// PNG for a person to look over. kelvanor-pictures --help tells both.

#include "Pictures.h"
#include "core/CommandLine.h"

#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

namespace {

constexpr std::string_view kProgram = "kelvanor-pictures";

constexpr const char* kUsage =
    "usage: kelvanor-pictures OUTDIR\n"
    "       kelvanor-pictures --sheet FILE [SCALE]\n"
    "       kelvanor-pictures --help | -h\n"
    "  --sheet FILE  draws every picture, enlarged SCALE times (1 to 8,\n"
    "                by default 2), on one PNG; also --sheet=FILE\n";

constexpr kelvanor::CommandLineOption kOptions[] = {{"--help", "-h"}, {"--sheet", {}, true}};

int Draw(int argc, char** argv) {
    // The command line is read before Qt starts: a help or a mistake draws
    // nothing and needs no Qt.
    const kelvanor::ParsedCommandLine parsed = kelvanor::ParseCommandLine(argc, argv, kOptions);
    QString sheet;
    bool drawSheet = false;
    QStringList operands;
    for (const kelvanor::CommandLineWord& word : parsed.words) {
        if (word.option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (word.option == "--sheet") {
            sheet = QString::fromLocal8Bit(word.value.data(), static_cast<int>(word.value.size()));
            drawSheet = true;
        } else {
            operands << QString::fromLocal8Bit(word.value.data(),
                                               static_cast<int>(word.value.size()));
        }
    }
    if (!parsed.error.empty()) {
        return kelvanor::BadCommandLine(kProgram, parsed.error);
    }
    int scale = 2;
    if (drawSheet) {
        bool number = true;
        if (operands.size() == 1) {
            scale = operands[0].toInt(&number);
        }
        if (operands.size() > 1 || !number || scale < 1 || scale > 8) {
            return kelvanor::BadCommandLine(kProgram, "--sheet takes one SCALE from 1 to 8");
        }
    } else if (operands.size() != 1) {
        return kelvanor::BadCommandLine(kProgram, "needs one OUTDIR");
    }

    // Drawing needs no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (drawSheet) {
        if (!kelvanor::pictures::DrawContactSheet(scale).save(sheet, "PNG")) {
            std::fprintf(stderr, "kelvanor-pictures: cannot write %s\n", qPrintable(sheet));
            return 1;
        }
        return 0;
    }
    const QString error = kelvanor::pictures::WritePictures(operands[0]);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kelvanor-pictures: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    return kelvanor::FinishOutput(kProgram, Draw(argc, argv));
}
