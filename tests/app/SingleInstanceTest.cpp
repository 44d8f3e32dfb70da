// SPDX-License-Identifier: GPL-3.0-or-later
// One program per system root: the first holds it, a later start on the same
// root asks it to come to the front and ends; another root is another program.
#include "app/SingleInstance.h"
#include "support/TempRoot.h"

#include <QSignalSpy>
#include <QTest>

using kelvanor::SingleInstance;
using kelvanor::test::TempRoot;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSecondStartBringsTheFirstToTheFrontAndEnds();
    void theLockGoesWithTheProgramThatHeldIt();
};

void SingleInstanceTest::aSecondStartBringsTheFirstToTheFrontAndEnds() {
    TempRoot root;
    TempRoot other;
    SingleInstance first(root.host());
    QVERIFY(first.Claim());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(root.host());
    QVERIFY(!second.Claim());
    QTRY_COMPARE(raised.count(), 1);

    SingleInstance elsewhere(other.host());
    QVERIFY(elsewhere.Claim());
    QTest::qWait(100);
    QCOMPARE(raised.count(), 1);
}

void SingleInstanceTest::theLockGoesWithTheProgramThatHeldIt() {
    TempRoot root;
    {
        SingleInstance first(root.host());
        QVERIFY(first.Claim());
    }
    SingleInstance next(root.host());
    QVERIFY(next.Claim());
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
