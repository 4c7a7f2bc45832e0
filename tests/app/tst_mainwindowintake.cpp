// The main window's roads into the task list: the New Download dialog,
// addresses from elsewhere, and drops.
#include "UiTestTasks.h"

#include "MainWindow.h"
#include "OxMessageBox.h"
#include "XCreateTaskDialog.h"
#include "XPref_General.h"
#include "XPref_Task.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString Page = QStringLiteral("http://www.youtube.com/watch?v=main1");

// Answers the New Download dialog that opens next: OK or Cancel.
void answerNextDialog(bool ok, QString* shownAddress)
{
    // Call this before opening the dialog. It tries again every 20 ms until an XCreateTaskDialog
    // is the active modal widget; any other modal is left alone. The pointer is copied into the
    // lambda, so the string behind it must live until the answer is given.
    QTimer::singleShot(20, [=] {
        auto* dialog = qobject_cast<XCreateTaskDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answerNextDialog(ok, shownAddress);
            return;
        }
        *shownAddress = dialog->findChild<QLineEdit*>(QStringLiteral("urlLineEdit"))->text();
        if (ok)
            dialog->okClicked();
        else
            dialog->cancelClicked();
    });
}
}

// Tests feed addresses into a MainWindow and read the outcome from the shared task store. The save
// directory is a member, so it lasts for the whole run.
class TstMainWindowIntake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static int downloads()
    {
        return XTaskStore::instance()->countOf(0);
    }

private slots:
    void init()
    {
        // The tests compare against absolute counts, so each one, and each data row, has to begin
        // with an empty task list.
        UiTest::prepareQuietIntake(m_dir.path(), 0);
    }
    void cleanup() { OxMessageBox::setHandler(nullptr); }

    void newDownloadDialog_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("created");
        QTest::newRow("OK") << true << 1;
        QTest::newRow("Cancel") << false << 0;
    }
    void newDownloadDialog()
    {
        QFETCH(bool, ok);
        QFETCH(int, created);
        MainWindow window;
        QString shown;
        answerNextDialog(ok, &shown);
        // Blocks until the dialog has been answered, so shown is already filled in on the next
        // line.
        window.showCreateDialog(Page);
        QCOMPARE(shown, Page);
        QCOMPARE(downloads(), created);
        if (created) {
            XTask* task = XTaskStore::instance()->findTaskByUrl(Page);
            QVERIFY(task);
            QCOMPARE(task->savePath(), m_dir.path());
            // The cast relies on the prepared store handing out FakeTask objects. One start means
            // that OK both adds the download and sets it going, exactly once.
            QCOMPARE(static_cast<FakeTask*>(task)->starts, 1);
        }
        // The tray has its menu back after the dialog.
        if (window.trayIcon())
            QVERIFY(window.trayIcon()->contextMenu());
    }

    void addressesFromElsewhere()
    {
        MainWindow window;
        // Three strings go in and one download comes out: unsuitable entries are dropped without
        // refusing the whole batch.
        window.on_createDownload({Page, QStringLiteral("http://example.org/page"), QStringLiteral("not an address")});
        QCOMPARE(downloads(), 1);
    }

    void dragEnter_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text") << "text/plain" << true;
        QTest::newRow("uri list") << "text/uri-list" << true;
        QTest::newRow("image") << "image/png" << false;
    }
    void dragEnter()
    {
        QFETCH(QString, format);
        QFETCH(bool, accepted);
        MainWindow window;
        QMimeData data;
        // The content is the same in every row, so the format alone decides.
        data.setData(format, QByteArray("x"));
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts the event as refused, so an accepted result can only come from the window's
        // handler.
        event.ignore();
        QCoreApplication::sendEvent(&window, &event);
        QCOMPARE(event.isAccepted(), accepted);
    }

    void dropOfAnAddress()
    {
        MainWindow window;
        QMimeData data;
        // Stored as plain text, one of the formats accepted on entry.
        data.setText(Page);
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        QCOMPARE(downloads(), 1);
    }
};

QTEST_MAIN(TstMainWindowIntake)
#include "tst_mainwindowintake.moc"
