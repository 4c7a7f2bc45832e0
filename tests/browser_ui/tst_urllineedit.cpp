/*
 * Drives a urlLineEdit joined to a live WebView in one shown window and checks what the bar
 * displays and paints. The init() step builds the window, bar and view anew before each test, and
 * cleanup() deletes them, so no widget state passes between tests; the HTTP server alone is
 * shared. A test acts on the view or sends events to the bar, then reads text, palette, pixels or
 * child widgets. Functions ending in _data supply the rows that their partner reads with QFETCH.
 */
#include "TestHttpServer.h"
#include "WebView.h"
#include "urlLineEdit.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QtTest>

using Response = TestHttpServer::Response;

class TestUrlLineEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void followsTheViewsUrl();
    void progressBarWidth_data();
    void progressBarWidth();
    void loadingSetting_data();
    void loadingSetting();
    void progressIsPaintedInTheLoadingColour();
    void emptyFieldGetsTheUrlBackOnFocusOut();
    void securePagesAreTinted_data();
    void securePagesAreTinted();
    void clearButton();
    void iconDrag_data();
    void iconDrag();

private:
    // Owns the bar and the view as child widgets, so those two pointers are valid only between
    // init() and cleanup().
    QWidget* m_window = nullptr;
    urlLineEdit* m_bar = nullptr;
    WebView* m_view = nullptr;
    TestHttpServer m_server;
};

void TestUrlLineEdit::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("tst_urllineedit"));
    QVERIFY(m_server.start());
}

void TestUrlLineEdit::init()
{
    m_window = new QWidget;
    m_bar = new urlLineEdit(m_window);
    m_bar->setGeometry(0, 0, 400, 26);
    m_view = new WebView(m_window);
    m_view->setGeometry(0, 30, 400, 300);
    // Joins the two widgets; the tests change the view and expect the bar to follow.
    m_bar->setWebView(m_view);
    m_window->resize(400, 330);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestUrlLineEdit::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestUrlLineEdit::followsTheViewsUrl()
{
    m_server.route(QStringLiteral("/caf\u00e9"), Response::ok("<html>page</html>"));
    // The path has a non-ASCII letter, U+00E9, whose UTF-8 bytes C3 A9 must appear in the field as
    // %C3%A9.
    const QUrl url = m_server.url(QStringLiteral("/caf\u00e9"));
    QSignalSpy finished(m_view, &QWebView::loadFinished);
    m_view->loadUrl(url);
    QVERIFY(finished.wait(15000));
    QCOMPARE(m_bar->lineEdit()->text(), QString::fromUtf8(url.toEncoded()));
    // The cursor sits at the start, so a long address shows its host rather than its tail.
    QCOMPARE(m_bar->lineEdit()->cursorPosition(), 0);
    QVERIFY(m_bar->lineEdit()->text().endsWith("/caf%C3%A9"));
    QCOMPARE(m_bar->iconLabel()->pixmap() != nullptr, true);
}

void TestUrlLineEdit::progressBarWidth_data()
{
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("pixelsPerPercent");
    QTest::newRow("under 100 px: never drawn") << 90 << 100 << 0;
    // Here 37 percent at 2 px each must give a width of 74.
    QTest::newRow("about 250 px: 2 px a percent") << 260 << 37 << 2;
    QTest::newRow("no progress") << 400 << 0 << 3;
}

void TestUrlLineEdit::progressBarWidth()
{
    QFETCH(int, barWidth);
    QFETCH(int, progress);
    QFETCH(int, pixelsPerPercent);
    m_bar->resize(barWidth, 26);
    m_view->setProgress(progress);
    QCOMPARE(m_bar->progressWidth(), pixelsPerPercent * progress);
}

void TestUrlLineEdit::loadingSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("three numbers") << "255,0,0" << QColor(255, 0, 0);
    // QColor("green") is the bar's starting colour, so this row proves that a setting without
    // exactly three parts leaves the colour alone.
    QTest::newRow("two parts: unchanged") << "10,20" << QColor("green");
    QTest::newRow("four parts: unchanged") << "1,2,3,4" << QColor("green");
    QTest::newRow("not a number gives 0") << "red,10,20" << QColor(0, 10, 20);
    // Splitting ",," gives three empty parts, and each one reads as 0, which makes black.
    QTest::newRow("empty parts count") << ",," << QColor(0, 0, 0);
}

void TestUrlLineEdit::loadingSetting()
{
    QFETCH(QString, setting);
    QFETCH(QColor, colour);
    QCOMPARE(m_bar->loadingColor(), QColor("green"));
    // setProperty() returns true only for a declared property, so this also fails if
    // loadingSetting is no longer one.
    QVERIFY(m_bar->setProperty("loadingSetting", setting));
    // The text reads back as given, even when its colour was refused.
    QCOMPARE(m_bar->property("loadingSetting").toString(), setting);
    QCOMPARE(m_bar->loadingColor(), colour);
}

void TestUrlLineEdit::progressIsPaintedInTheLoadingColour()
{
    m_bar->setProperty("loadingSetting", QStringLiteral("255,0,0"));
    // Focus must leave the bar first, because a focused bar does not paint its progress.
    m_view->setFocus();
    QTRY_VERIFY(!m_bar->hasFocus());
    m_view->setProgress(50);
    const QImage half = m_bar->grab().toImage();
    const int y = m_bar->height() / 2;
    // Samples sit well away from the painted edge: for a progress width of 150, x is 95 here and
    // 180 for the outside pixel.
    const QColor inside = half.pixelColor(m_bar->progressWidth() / 2 + 20, y);
    QVERIFY2(inside.red() > 200 && inside.green() < 60 && inside.blue() < 60, qPrintable(inside.name()));
    const QColor outside = half.pixelColor(m_bar->progressWidth() + 30, y);
    // Pure red has a green part of 0, so a high green value shows that the bar's colour does not
    // reach this pixel.
    QVERIFY2(outside.green() > 200, qPrintable(outside.name()));

    // With the keyboard focus the bar is not drawn.
    m_window->activateWindow();
    m_bar->setFocus();
    // Window activation arrives through the event loop, so focus is polled rather than checked
    // once.
    QTRY_VERIFY(m_bar->hasFocus());
    const QColor focused = m_bar->grab().toImage().pixelColor(m_bar->progressWidth() / 2 + 20, y);
    QVERIFY2(focused.green() > 200, qPrintable(focused.name()));
}

void TestUrlLineEdit::emptyFieldGetsTheUrlBackOnFocusOut()
{
    // The load is not waited for; the address to restore is the one the view was asked for.
    m_view->loadUrl(QUrl("http://127.0.0.1:1/nothing"));
    m_bar->lineEdit()->clear();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(m_bar, &out);
    QCOMPARE(m_bar->lineEdit()->text(), QStringLiteral("http://127.0.0.1:1/nothing"));

    // Text left by the user must survive the same event; only an empty field is refilled.
    m_bar->lineEdit()->setText(QStringLiteral("typed"));
    QApplication::sendEvent(m_bar, &out);
    QCOMPARE(m_bar->lineEdit()->text(), QStringLiteral("typed"));
}

void TestUrlLineEdit::securePagesAreTinted_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("tinted");
    QTest::newRow("https") << "https://127.0.0.1:1/secure" << true;
    QTest::newRow("http") << "http://127.0.0.1:1/plain" << false;
}

void TestUrlLineEdit::securePagesAreTinted()
{
    QFETCH(QString, url);
    QFETCH(bool, tinted);
    m_view->loadUrl(QUrl(url));
    // Renders the bar at once, so that the palette is read after a paint.
    m_bar->grab();
    // The copy keeps the gradient data alive while the pointer from gradient() is in use.
    const QBrush base = m_bar->palette().brush(QPalette::Base);
    QCOMPARE(base.gradient() != nullptr, tinted);
    if (tinted) {
        const QGradientStops stops = base.gradient()->stops();
        QCOMPARE(stops.size(), 5);
        QCOMPARE(stops.at(2).second, QColor(248, 248, 210));
    }
}

void TestUrlLineEdit::clearButton()
{
    ClearButton* button = m_bar->clearButton();
    QVERIFY(!button->isVisible());
    // Keys given to the framed field reach its inner edit.
    m_window->activateWindow();
    m_bar->setFocus();
    QTRY_VERIFY(m_bar->hasFocus());
    QTest::keyClicks(m_bar, QStringLiteral("abc"));
    QCOMPARE(m_bar->lineEdit()->text(), QStringLiteral("abc"));
    QVERIFY(button->isVisible());
    // The button is a square as high as the bar, flush right: with 400 by 26 it starts at x = 374.
    QCOMPARE(button->geometry(), QRect(m_bar->width() - m_bar->height(), 0, m_bar->height(), m_bar->height()));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_bar->lineEdit()->text(), QString());
    QVERIFY(!button->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("Clear"));
}

void TestUrlLineEdit::iconDrag_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("drags");
    // The threshold itself must not start a drag, only a longer move: with a start distance of 10,
    // the rows use 15 and 10.
    const int far = QApplication::startDragDistance() + 5;
    QTest::newRow("left, far") << int(Qt::LeftButton) << far << true;
    QTest::newRow("left, short") << int(Qt::LeftButton) << QApplication::startDragDistance() << false;
    QTest::newRow("right, far") << int(Qt::RightButton) << far << false;
}

void TestUrlLineEdit::iconDrag()
{
    QFETCH(int, button);
    QFETCH(int, distance);
    QFETCH(bool, drags);
    m_view->loadUrl(QUrl("http://www.youtube.com/watch?v=drag"));
    urlIconLabel* label = m_bar->iconLabel();

    QString draggedText;
    QList<QUrl> draggedUrls;
    Qt::DropActions actions;
    bool started = false;
    QTimer probe;
    probe.setInterval(20);
    // A running drag can hold up the sendEvent() call below in its own event loop, so this timer
    // looks for the QDrag from inside that loop, copies its data and then cancels it. Without the
    // cancel the test could hang.
    connect(&probe, &QTimer::timeout, [&] {
        if (QDrag* drag = label->findChild<QDrag*>()) {
            if (!started) {
                started = true;
                draggedText = drag->mimeData()->text();
                draggedUrls = drag->mimeData()->urls();
                actions = drag->supportedActions();
                drag->cancel();
            }
        }
    });
    probe.start();

    const auto b = Qt::MouseButton(button);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), b, b, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    // A move names no button of its own; the held one is in the buttons argument. The path is
    // purely horizontal, so its length equals distance.
    QMouseEvent move(QEvent::MouseMove, QPointF(2 + distance, 2), Qt::NoButton, b, Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    // Leaves time for several probe ticks, so that a drag that wrongly starts is noticed too.
    QTest::qWait(100);
    probe.stop();

    QCOMPARE(started, drags);
    if (drags) {
        QCOMPARE(draggedText, QStringLiteral("http://www.youtube.com/watch?v=drag"));
        QCOMPARE(draggedUrls, QList<QUrl>{QUrl("http://www.youtube.com/watch?v=drag")});
        QCOMPARE(actions, Qt::DropActions(Qt::MoveAction));
    }
    // Ends the load started above, whose result this test does not need.
    m_view->stop();
}

QTEST_MAIN(TestUrlLineEdit)
#include "tst_urllineedit.moc"
