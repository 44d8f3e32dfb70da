// SPDX-License-Identifier: GPL-3.0-or-later
// One program per system root: the first holds it, a later start on the same
// root asks it to come to the front and ends; another root is another program.
// A lock that cannot be taken at all ends every start, with a box that says
// why.
#include "app/SingleInstance.h"
#include "core/OtherUser.h"
#include "support/TempRoot.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using kelvanor::SingleInstance;
using kelvanor::test::TempRoot;
using Claimed = SingleInstance::Claimed;
namespace fs = std::filesystem;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSecondStartBringsTheFirstToTheFrontAndEnds();
    void theLockGoesWithTheProgramThatHeldIt();
    void aLockThatCannotBeTakenEndsEveryStart_data();
    void aLockThatCannotBeTakenEndsEveryStart();
    void theBoxOfARefusedStartNamesTheLockAndWhy();
};

void SingleInstanceTest::aSecondStartBringsTheFirstToTheFrontAndEnds() {
    TempRoot root;
    TempRoot other;
    SingleInstance first(root.host());
    QCOMPARE(first.Claim(), Claimed::Alone);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(root.host());
    QCOMPARE(second.Claim(), Claimed::Raised);
    QTRY_COMPARE(raised.count(), 1);

    SingleInstance elsewhere(other.host());
    QCOMPARE(elsewhere.Claim(), Claimed::Alone);
    QTest::qWait(100);
    QCOMPARE(raised.count(), 1);
}

void SingleInstanceTest::theLockGoesWithTheProgramThatHeldIt() {
    TempRoot root;
    {
        SingleInstance first(root.host());
        QCOMPARE(first.Claim(), Claimed::Alone);
    }
    SingleInstance next(root.host());
    QCOMPARE(next.Claim(), Claimed::Alone);
}

namespace {

// Puts something in the way of the lock file of a root.
using Spoiler = std::function<void(const TempRoot& root, const std::string& lock)>;

// A file of another user (nobody's, where the tests may give it away) that
// the lock file links to; it must stay as it is.
std::string OthersFile(const TempRoot& root) {
    const std::string file = root.path() + "/others-file";
    std::ofstream(file) << "not the program's\n";
    if (kelvanor::test::RunningAsRoot()) {
        (void)!::chown(file.c_str(), kelvanor::test::kNobody, kelvanor::test::kNobody);
    }
    return file;
}

} // namespace

void SingleInstanceTest::aLockThatCannotBeTakenEndsEveryStart_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("asAnotherUser");
    QTest::addColumn<Spoiler>("spoil");
    QTest::newRow("a FIFO") << static_cast<int>(kelvanor::platform::kNotAPlainFile) << false
                            << Spoiler([](const TempRoot&, const std::string& lock) {
                                   QCOMPARE(::mkfifo(lock.c_str(), 0600), 0);
                               });
    QTest::newRow("a directory") << EISDIR << false
                                 << Spoiler([](const TempRoot&, const std::string& lock) {
                                        fs::create_directory(lock);
                                    });
    QTest::newRow("a link to another user's file")
        << ELOOP << false << Spoiler([](const TempRoot& root, const std::string& lock) {
               fs::create_symlink(OthersFile(root), lock);
           });
    QTest::newRow("a root the user cannot write")
        << EACCES << true << Spoiler([](const TempRoot& root, const std::string&) {
               fs::permissions(root.path(), fs::perms(0555), fs::perm_options::replace);
           });
}

void SingleInstanceTest::aLockThatCannotBeTakenEndsEveryStart() {
    QFETCH(int, error);
    QFETCH(bool, asAnotherUser);
    QFETCH(Spoiler, spoil);
    TempRoot root;
    const std::string lock = root.path() + "/program.lock";
    spoil(root, lock);
    const std::string others = root.path() + "/others-file";
    const std::string othersBefore = kelvanor::test::ReadHostFile(others);

    // Two starts in turn: neither goes on, and each knows why.
    const auto twoStarts = [&] {
        for (int start = 0; start < 2; ++start) {
            SingleInstance instance(root.host());
            if (instance.Claim() != Claimed::LockFailed || instance.lockError() != error ||
                instance.lockPath() != lock) {
                return 1;
            }
        }
        return 0;
    };
    // Root writes any folder: the unwritable root is tried as another user.
    const int failed =
        asAnotherUser ? kelvanor::test::RunWithoutPrivileges(twoStarts) : twoStarts();
    fs::permissions(root.path(), fs::perms(0700), fs::perm_options::replace);
    QCOMPARE(failed, 0);
    // Nothing was written through the link.
    QCOMPARE(kelvanor::test::ReadHostFile(others), othersBefore);
}

void SingleInstanceTest::theBoxOfARefusedStartNamesTheLockAndWhy() {
    TempRoot root;
    const std::string lock = root.path() + "/program.lock";
    fs::create_directory(lock);
    SingleInstance instance(root.host());
    QCOMPARE(instance.Claim(), Claimed::LockFailed);
    const std::unique_ptr<QMessageBox> box(kelvanor::MakeStartRefusedBox(instance));
    QCOMPARE(box->windowTitle(), QString("ZR Kelvanor"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    const QString text = box->text();
    QVERIFY2(text.startsWith("ZR Kelvanor cannot start."), qPrintable(text));
    QVERIFY2(text.contains(QString::fromStdString(lock) + "\n"), qPrintable(text));
    QVERIFY2(text.contains("cannot be taken: it is a directory, not a plain file."),
             qPrintable(text));
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
