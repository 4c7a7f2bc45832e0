/*
 * Checks how a saver gathers many change notices into few calls of a save() slot on the object it
 * was built with. setDelays() takes the quiet time after the last change first and the longest
 * total wait second, both in milliseconds. Each test makes one of the two limits unreachable, or
 * asks for the save directly, so that only one cause can explain the count.
 */
#include "AutoSaver.h"

#include <QtTest>

// Counts the saves its saver asks for.
class SaveTarget : public QObject
{
    Q_OBJECT
public:
    int saves = 0;
public slots:
    void save() { ++saves; }
};

// Lacks save() yet is accepted as an owner, because the saver looks the slot up by name at run
// time.
class NoSaveSlot : public QObject
{
    Q_OBJECT
};

class TestAutoSaver : public QObject
{
    Q_OBJECT
private slots:
    void burstSavesOnceAfterTheLastChange();
    void steadyTrickleStillSavesAtTheMaximumWait();
    void saveIfPendingOnlyWhenPending();
    void missingSlotWarns();
    void destroyedWhilePendingWarns();
};

void TestAutoSaver::burstSavesOnceAfterTheLastChange()
{
    SaveTarget target;
    auto* saver = new AutoSaver(&target);
    // Ten changes take about 100 ms, far less than the 2000 ms quiet time, so no save can fall
    // inside the burst.
    saver->setDelays(2000, 100000);
    for (int i = 0; i < 10; ++i) {
        saver->changeOccurred();
        QTest::qWait(10);
    }
    QCOMPARE(target.saves, 0);
    QVERIFY(saver->isPending());
    QTRY_COMPARE(target.saves, 1);
    QVERIFY(!saver->isPending());
    // A further stretch of event handling would reveal a second save left over from the burst.
    QTest::qWait(300);
    QCOMPARE(target.saves, 1);
}

void TestAutoSaver::steadyTrickleStillSavesAtTheMaximumWait()
{
    SaveTarget target;
    auto* saver = new AutoSaver(&target);
    // Changes keep coming faster than the delay: only the maximum wait
    // brings a save, at the first change after it, and the count restarts.
    saver->setDelays(100000, 150);
    QElapsedTimer clock;
    clock.start();
    saver->changeOccurred();
    // With a change every 30 ms, the 150 ms limit is passed after about five rounds. The 5000 ms
    // bound keeps a broken saver from looping forever.
    while (target.saves == 0 && clock.elapsed() < 5000) {
        QTest::qWait(30);
        saver->changeOccurred();
    }
    QCOMPARE(target.saves, 1);
    // Not pending here means that changeOccurred() itself made the save. Had it come during the
    // wait, the change after it would be pending.
    QVERIFY(!saver->isPending());
    saver->changeOccurred();
    QVERIFY(saver->isPending());
    QCOMPARE(target.saves, 1);
    saver->saveIfPending();
    QCOMPARE(target.saves, 2);
}

void TestAutoSaver::saveIfPendingOnlyWhenPending()
{
    SaveTarget target;
    auto* saver = new AutoSaver(&target);
    saver->saveIfPending();
    QCOMPARE(target.saves, 0);
    saver->changeOccurred();
    saver->saveIfPending();
    QCOMPARE(target.saves, 1);
    // The second call finds nothing pending, because the save before it cleared the state.
    saver->saveIfPending();
    QCOMPARE(target.saves, 1);
}

void TestAutoSaver::missingSlotWarns()
{
    NoSaveSlot owner;
    auto* saver = new AutoSaver(&owner);
    saver->changeOccurred();
    // The expected warning must be registered before the call that prints it; the test fails if it
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, "AutoSaver: error invoking slot save() on parent");
    saver->saveIfPending();
}

void TestAutoSaver::destroyedWhilePendingWarns()
{
    SaveTarget target;
    auto* saver = new AutoSaver(&target);
    saver->changeOccurred();
    QTest::ignoreMessage(QtWarningMsg, "AutoSaver: still active when destroyed, changes not saved.");
    // Deleting the saver while its target still lives shows that destruction alone warns and does
    // not call save().
    delete saver;
    QCOMPARE(target.saves, 0);
}

QTEST_GUILESS_MAIN(TestAutoSaver)
#include "tst_autosaver.moc"
