// A start with a page address: the New Download dialog comes before the
// window, and the window does not hide itself to the tray.
#include "MainWindow.h"
#include "OxApplication.h"
#include "TestEnv.h"
#include "XPref_General.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

namespace {
const char StartAddress[] = "http://127.0.0.1:9/watch?v=start";
}

class TestStartArgs : public QObject
{
    Q_OBJECT
private slots:
    void addressOpensTheDialogBeforeTheWindow()
    {
        TestEnv::resetFramework();
        XPref_General::instance()->setAutoHide(true);
        QStringList fields;
        bool frameVisible = true;
        bool seen = false;
        QWidget* frame = nullptr;
        std::function<void()> look = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                QTimer::singleShot(20, look);
                return;
            }
            seen = true;
            for (QLineEdit* edit : modal->findChildren<QLineEdit*>())
                fields << edit->text();
            // The window under construction is not on screen yet.
            frameVisible = false;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (QByteArray(w->metaObject()->className()) == "OxWidgetFrame" && w->isVisible())
                    frameVisible = true;
            }
            modal->close();
        };
        QTimer::singleShot(0, look);
        MainWindow window;
        QVERIFY(seen);
        QVERIFY(fields.contains(QLatin1String(StartAddress)));
        QVERIFY(!frameVisible);
        frame = window.widgetFrame();
        window.show(true);
        // Auto-hide is not applied on such a start.
        QTest::qWait(200);
        QVERIFY(frame->isVisible());
        XPref_General::instance()->setAutoHide(false);
    }
};

int main(int argc, char** argv)
{
    // The program's own arguments: its path and a page address.
    QByteArray address(StartAddress);
    char* args[] = {argv[0], address.data(), nullptr};
    int count = 2;
    OxApplication app(QString(), count, args);
    app.initCfg(nullptr, true);
    TestStartArgs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startargs.moc"
