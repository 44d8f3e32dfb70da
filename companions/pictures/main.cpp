// SPDX-License-Identifier: GPL-3.0-or-later
// kelvanor-pictures OUTDIR: draws the bitmaps of the picture buttons, the
// drive-kind pictures, the program icon and the splash into OUTDIR.
// kelvanor-pictures --sheet FILE [SCALE]: draws all of them, enlarged, on one
// PNG for a person to look over.

#include "Pictures.h"

#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Drawing needs no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    if (args.size() >= 3 && args.size() <= 4 && args[1] == QLatin1String("--sheet")) {
        const int scale = args.size() == 4 ? args[3].toInt() : 2;
        if (scale < 1 || scale > 8) {
            std::fprintf(stderr, "kelvanor-pictures: scale must be 1 to 8\n");
            return 2;
        }
        if (!kelvanor::pictures::DrawContactSheet(scale).save(args[2], "PNG")) {
            std::fprintf(stderr, "kelvanor-pictures: cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
        return 0;
    }
    if (args.size() != 2 || args[1].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: kelvanor-pictures OUTDIR\n"
                             "       kelvanor-pictures --sheet FILE [SCALE]\n");
        return 2;
    }
    const QString error = kelvanor::pictures::WritePictures(args[1]);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kelvanor-pictures: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
