// SPDX-License-Identifier: GPL-3.0-or-later
// The picture generator, run for real into a temporary directory: every
// bitmap the program, the results window, the Safe Area window and the drive
// space viewer load is there, readable, of its size, and drawn.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

struct Expected {
    const char* name;
    int width;
    int height;
};

// Released and pressed bitmap of every picture button.
struct Pair {
    const char* released;
    const char* pressed;
    int width;
    int height;
};

const Pair kPairs[] = {
    {"BUT73.BMP", "BUT74.BMP", 48, 48}, {"BUT71.BMP", "BUT72.BMP", 48, 48},
    {"BUT69.BMP", "BUT70.BMP", 48, 48}, {"BUT63.BMP", "BUT64.BMP", 35, 34},
    {"BUT59.BMP", "BUT60.BMP", 48, 32}, {"BUT61.BMP", "BUT62.BMP", 48, 48},
    {"BUT83.BMP", "BUT84.BMP", 48, 96}, {"BUT102.BMP", "BUT103.BMP", 48, 48},
    {"BUT96.BMP", "BUT97.BMP", 73, 73}, {"BUT98.BMP", "BUT99.BMP", 73, 73},
    {"BUT92.BMP", "BUT93.BMP", 73, 73}, {"BUT94.BMP", "BUT95.BMP", 73, 73},
    {"BUT90.BMP", "BUT91.BMP", 73, 73}, {"BUT100.BMP", "BUT101.BMP", 35, 34},
};

// Pictures that are not buttons.
const Expected kOthers[] = {
    {"HREMO.BMP", 64, 64},   {"HDISK.BMP", 64, 64},      {"HCDRO.BMP", 64, 64},
    {"SPLASH.BMP", 296, 97}, {"kelvanor.png", 128, 128}, {"kelvanor-48.png", 48, 48},
};

const QRgb kFace = qRgb(0xc0, 0xc0, 0xc0);

struct GeneratorRun {
    int exitCode;
    QByteArray errors;
};

GeneratorRun RunGenerator(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KELVANOR_PICTURES_EXE), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, process.readAllStandardError()};
    }
    return {process.exitCode(), process.readAllStandardError()};
}

bool IsBmp(const QString& name) {
    return name.endsWith(QLatin1String(".BMP"));
}

// The colour that covers most of the image, and how many pixels show it.
std::pair<QRgb, int> Dominant(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    std::pair<QRgb, int> best{0, 0};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best.second) {
            best = {it.key(), it.value()};
        }
    }
    return best;
}

// Two colours that differ by no more than an edge blended with a slightly
// darker background.
bool Alike(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 16 && std::abs(qGreen(a) - qGreen(b)) <= 16 &&
           std::abs(qBlue(a) - qBlue(b)) <= 16;
}

int DistinctColours(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    return static_cast<int>(counts.size());
}

class PicturesTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        // A directory that does not exist yet: the generator makes it.
        const GeneratorRun run = RunGenerator({dir_->filePath(QStringLiteral("share/pictures"))});
        ASSERT_EQ(run.exitCode, 0) << run.errors.constData();
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static QString PathOf(const QString& name) {
        return dir_->filePath(QStringLiteral("share/pictures/") + name);
    }
    static QImage Load(const QString& name) {
        return QImage(PathOf(name), IsBmp(name) ? "BMP" : "PNG");
    }

    static std::unique_ptr<QTemporaryDir> dir_;
};

std::unique_ptr<QTemporaryDir> PicturesTest::dir_;

TEST_F(PicturesTest, EveryButtonBitmapOfTheInstallDirectoryIsWritten) {
    // BUTnn.BMP with nn in 59-64, 69-74, 83, 84 and 90-103.
    const std::pair<int, int> ranges[] = {{59, 64}, {69, 74}, {83, 84}, {90, 103}};
    int count = 0;
    for (const auto& [first, last] : ranges) {
        for (int nn = first; nn <= last; ++nn, ++count) {
            const QString name = QStringLiteral("BUT%1.BMP").arg(nn);
            EXPECT_FALSE(Load(name).isNull()) << name.toStdString();
        }
    }
    EXPECT_EQ(count, 2 * static_cast<int>(std::size(kPairs)));
}

TEST_F(PicturesTest, EachPictureHasItsSizeFormatAndAMotif) {
    std::vector<Expected> all(std::begin(kOthers), std::end(kOthers));
    for (const Pair& pair : kPairs) {
        all.push_back({pair.released, pair.width, pair.height});
        all.push_back({pair.pressed, pair.width, pair.height});
    }
    for (const Expected& expected : all) {
        SCOPED_TRACE(expected.name);
        const QString name = QString::fromLatin1(expected.name);
        QFile file(PathOf(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(30);
        ASSERT_EQ(head.size(), 30);
        if (IsBmp(name)) {
            // Windows bitmap, 24 bits per pixel.
            EXPECT_EQ(head.left(2), QByteArray("BM"));
            EXPECT_EQ(static_cast<unsigned char>(head[28]) | static_cast<unsigned char>(head[29])
                                                                 << 8,
                      24);
        } else {
            EXPECT_EQ(head.mid(1, 3), QByteArray("PNG"));
        }
        const QImage image = Load(name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(expected.width, expected.height));
        // Drawn, not blank: several colours, and a good part of the picture
        // other than its background.
        EXPECT_GE(DistinctColours(image), 6);
        const int pixels = image.width() * image.height();
        EXPECT_LE(Dominant(image).second, pixels * 85 / 100);
    }
}

TEST_F(PicturesTest, PressedBitmapIsTheReleasedOneSunkenShiftedAndDarker) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.released);
        const QImage released = Load(QString::fromLatin1(pair.released));
        const QImage pressed = Load(QString::fromLatin1(pair.pressed));
        ASSERT_FALSE(released.isNull());
        ASSERT_FALSE(pressed.isNull());
        ASSERT_EQ(released.size(), pressed.size());
        ASSERT_NE(released, pressed);
        const int w = released.width();
        const int h = released.height();

        // Raised edge: lit at the top left, black at the bottom right; the
        // pressed edge the other way round.
        EXPECT_EQ(released.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(released.pixel(w - 1, h - 1), qRgb(0, 0, 0));
        EXPECT_EQ(released.pixel(w / 2, 0), qRgb(255, 255, 255));
        EXPECT_EQ(pressed.pixel(w / 2, 0), qRgb(0, 0, 0));
        EXPECT_EQ(pressed.pixel(0, h / 2), qRgb(0, 0, 0));
        EXPECT_EQ(pressed.pixel(w - 1, h / 2), qRgb(255, 255, 255));

        // The face is #c0c0c0 at rest and a slightly darker gray when pressed
        // (just inside the edge, where no motif reaches).
        EXPECT_EQ(released.pixel(2, 2), kFace);
        const QColor pressedFace(pressed.pixel(2, 2));
        EXPECT_EQ(pressedFace.red(), pressedFace.green());
        EXPECT_EQ(pressedFace.green(), pressedFace.blue());
        EXPECT_LT(pressedFace.red(), 0xc0);
        EXPECT_GT(pressedFace.red(), 0xa0);

        // The motif moves one pixel down and to the right: nearly every pixel
        // of it is found again there (edges blend with the darker face), far
        // more than in the same place.
        const int inner = 4;
        int motif = 0;
        int moved = 0;
        int stayed = 0;
        for (int y = inner; y < h - inner - 1; ++y) {
            for (int x = inner; x < w - inner - 1; ++x) {
                if (released.pixel(x, y) == kFace) {
                    continue;
                }
                ++motif;
                moved += Alike(pressed.pixel(x + 1, y + 1), released.pixel(x, y)) ? 1 : 0;
                stayed += Alike(pressed.pixel(x, y), released.pixel(x, y)) ? 1 : 0;
            }
        }
        EXPECT_GT(motif, (w - 2 * inner) * (h - 2 * inner) / 8);
        EXPECT_GE(moved, motif * 97 / 100) << moved << " of " << motif;
        EXPECT_LE(stayed, motif * 90 / 100) << stayed << " of " << motif;
    }
}

TEST_F(PicturesTest, IconsStandOnATransparentBackground) {
    for (const char* name : {"kelvanor.png", "kelvanor-48.png"}) {
        SCOPED_TRACE(name);
        const QImage icon = Load(QString::fromLatin1(name));
        ASSERT_TRUE(icon.hasAlphaChannel());
        EXPECT_EQ(qAlpha(icon.pixel(0, icon.height() - 1)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 255);
    }
}

TEST(PicturesGenerator, RefusesAMissingOrUnusableDirectory) {
    EXPECT_EQ(RunGenerator({}).exitCode, 2);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The output path is a plain file, so no picture can be written under it.
    const QString blocker = dir.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const GeneratorRun run = RunGenerator({blocker});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.errors.isEmpty());
}

TEST(PicturesGenerator, DrawsAContactSheetOfAllPictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sheet = dir.filePath(QStringLiteral("sheet.png"));
    ASSERT_EQ(RunGenerator({QStringLiteral("--sheet"), sheet}).exitCode, 0);
    const QImage image(sheet, "PNG");
    ASSERT_FALSE(image.isNull());
    // At twice the size, the splash alone is 592 pixels wide.
    EXPECT_GE(image.width(), 592);
    EXPECT_GT(DistinctColours(image), 20);
}

} // namespace
