// Every window and dialog at its default size, looked at as a new user
// would: each button shows an icon or a text, no text is cut, and a
// screenshot of each is kept in the test artefacts.
#include "MainWindow.h"
#include "MiniWebBrowser.h"
#include "OxMessageBox.h"
#include "OxPower.h"
#include "TestEnv.h"
#include "XPref_General.h"
#include "XPrefUiState.h"
#include "OxPref.h"
#include "WebView.h"
#include "XDownConvertWidget.h"
#include "XDropZone.h"
#include "XFeedDialog.h"
#include "XFilterProxyModel.h"
#include "XMediaInfo.h"
#include "XRenameDialog.h"
#include "XTaskContrl.h"
#include "../ui/UiTestTasks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QWebElement>
#include <QWebFrame>
#include <QMenuBar>
#include <QScreen>
#include <QtTest>

#include <cmath>

namespace {
// Drops the ampersands that mark shortcut keys, so "&Open" becomes "Open". A doubled "&&", which a
// button paints as one ampersand, goes too, so the result serves for the emptiness test and for
// messages and never for measuring a width. Trimming makes a text of blanks count as empty.
QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// isVisibleTo() tells whether the widget would show along with top, so anything on a tab page that
// is not the current one is passed over. That is why the settings test turns the tabs one by one.
bool shows(QWidget* widget, QWidget* top) { return widget->isVisibleTo(top) && widget->width() > 0; }

// A QIcon can be non-null and still have no picture to give, so the pixmap itself is asked for.
// The 16x16 fallback is for a size that was never set; a size of 0x0 counts as valid and yields no
// picture.
bool iconShows(const QIcon& icon, const QSize& size)
{
    return !icon.isNull() && !icon.pixmap(size.isValid() ? size : QSize(16, 16)).isNull();
}

// What a user would find wrong in the window: a button with nothing on it,
// a text wider than its place.
QStringList problems(QWidget* top)
{
    // An empty list means that nothing is wrong. Findings are collected and not asserted one by
    // one, so a single run reports them all, both for look() and for ModalLook.
    QStringList found;
    // Fills in only %1, the object name or else the class name, and leaves %2 for the caller:
    // where(w).arg("Open") gives okButton "Open" for a widget of that name. The widths are put
    // into a string of their own before the two are joined, so a percent sign in the text cannot
    // disturb them.
    const auto where = [](QWidget* w) {
        return QStringLiteral("%1 \"%2\"").arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                           : w->objectName());
    };
    // The search goes through the whole tree under top, so buttons that other widgets build for
    // their own use turn up as well. Those are told apart by class name, which inherits() compares
    // at run time without needing a header.
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (!shows(button, top) || button->inherits("ClearButton") || button->inherits("QTabBar"))
            continue;
        const QString text = plain(button->text());
        auto* tool = qobject_cast<QToolButton*>(button);
        // A tool button set to icon only may still carry a text. It does not count as shown, so
        // such a button has to prove itself by its icon; the text is only quoted in the message.
        const bool textShown = !text.isEmpty() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
        const bool iconShown = iconShows(button->icon(), button->iconSize())
            && !(tool && tool->toolButtonStyle() == Qt::ToolButtonTextOnly);
        // Check boxes and radio buttons show their box even without a text.
        const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        // The arrows a tab bar uses for scrolling have neither icon nor text and are let through
        // by their parent's class. parent() cannot be null here, because findChildren() returns
        // only descendants of top.
        if (!textShown && !iconShown && !box && !button->inherits("QScrollBar")
            && !button->parent()->inherits("QTabBar"))
            found << where(button).arg(text) + QStringLiteral(": neither icon nor text");
        // The size hint covers the padding and the icon as well as the text. With a hint of 96 and
        // a width of 80 the message ends in "needs 96 px, has 80". Buttons that show only an icon
        // are left out.
        if ((textShown || box) && button->sizeHint().width() > button->width())
            found << where(button).arg(text)
                    + QStringLiteral(": needs %1 px, has %2").arg(button->sizeHint().width()).arg(button->width());
    }
    for (QLabel* label : top->findChildren<QLabel*>()) {
        // A label with a picture or with word wrap is skipped: the first has no text to cut, and
        // the second folds its text, so the width of an unbroken line says nothing about it.
        const bool picture = !label->pixmap(Qt::ReturnByValue).isNull();
        if (!shows(label, top) || label->wordWrap() || label->text().isEmpty() || picture)
            continue;
        QString text = label->text();
        // Measured as it stands, "<b>Hi</b>" would count its tags as width. The document gives
        // back "Hi", with line breaks between paragraphs, which the split below relies on.
        if (Qt::mightBeRichText(text)) {
            QTextDocument doc;
            doc.setHtml(text);
            text = doc.toPlainText();
        }
        // A label with several lines needs the width of its longest one, not the sum. A text
        // without a line break goes through the loop once.
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
        // The margin lies on both sides, the indent on one. An indent of -1, the default, means
        // none was set and is raised to 0: a contents width of 200 with margin 4 and indent -1
        // leaves 200 - 8 - 0 = 192.
        const int room = label->contentsRect().width() - 2 * label->margin() - qMax(0, label->indent());
        if (widest > room)
            found << where(label).arg(text) + QStringLiteral(": needs %1 px, has %2").arg(widest).arg(room);
    }
    for (QComboBox* combo : top->findChildren<QComboBox*>()) {
        if (!shows(combo, top) || combo->currentText().isEmpty())
            continue;
        // The option is filled by hand because QComboBox keeps initStyleOption() protected. The
        // style needs it to say where the edit field lies, which is the width left for the text
        // once the frame and the arrow are taken off.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = combo->currentText();
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        int needs = combo->fontMetrics().horizontalAdvance(combo->currentText());
        // The icon shares the field with the text: a text of 70 px beside a 16 px icon needs 70 +
        // 16 + 4 = 90.
        if (!option.currentIcon.isNull())
            needs += combo->iconSize().width() + 4;
        if (needs > field.width())
            found << where(combo).arg(combo->currentText())
                    + QStringLiteral(": needs %1 px, has %2").arg(needs).arg(field.width());
        // The popup list shows its items whole.
        const int popup = qMax(combo->width(), combo->view()->minimumWidth());
        // The popup is taken to be as wide as the box, or as wide as its view's minimum if that is
        // more. A box of 120 with a minimum of 180 and a widest item of 200 is reported as needing
        // 200 and having 180. This looks at all items, where the check above sees only the current
        // one.
        if (combo->view()->sizeHintForColumn(0) > popup)
            found << where(combo).arg(combo->currentText())
                    + QStringLiteral(": its list needs %1 px, has %2").arg(combo->view()->sizeHintForColumn(0)).arg(popup);
    }
    for (QListWidget* list : top->findChildren<QListWidget*>()) {
        if (!shows(list, top))
            continue;
        // Unlike shows(), isVisible() is true only in a window that is really on screen, so top
        // must have been shown before problems() is called.
        if (list->horizontalScrollBar()->isVisible())
            found << where(list).arg(QString()) + QStringLiteral(": a horizontal scroll bar");
        for (int row = 0; row < list->count(); ++row) {
            // The items are measured too, since a list can cut a text without showing a scroll
            // bar. An icon adds its width and 8 px for the gaps around it; the category check in
            // mainWindow() uses the same sum.
            const int needs = list->fontMetrics().horizontalAdvance(list->item(row)->text())
                + (list->item(row)->icon().isNull() ? 0 : list->iconSize().width() + 8);
            if (needs > list->viewport()->width())
                found << where(list).arg(list->item(row)->text())
                        + QStringLiteral(": needs %1 px, has %2").arg(needs).arg(list->viewport()->width());
        }
    }
    return found;
}

// For windows that are already shown; dialogs that block their caller go through ModalLook
// instead. The QVERIFY2 at the end leaves only this function: the test is marked as failed, but
// the calling test goes on with its next line.
void look(QWidget* top, const QString& name)
{
    // The wait runs the event loop, so pending layout and paint events are dealt with before
    // anything is measured.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QDir().mkpath(TestEnv::artifactDir() + QStringLiteral("/walkthrough"));
    const QString shot = TestEnv::artifactDir() + QStringLiteral("/walkthrough/") + name + QStringLiteral(".png");
    // Saved before the check, so that a window that fails leaves its picture behind.
    top->grab().save(shot);
    const QStringList wrong = problems(top);
    QVERIFY2(wrong.isEmpty(), qPrintable(name + QStringLiteral(":\n  ") + wrong.join(QStringLiteral("\n  "))));
}

// Runs check on the modal dialog that the next step opens, then closes it.
struct ModalLook
{
    // Names the screenshot and heads the findings when extra is not set; with extra, the name
    // given to lookAt() is used.
    QString name;
    // Set once a modal dialog was found. Tests must check it besides failure, because failure is
    // also empty when no dialog ever opened.
    bool seen = false;
    // Findings are gathered here and verified by the test after the dialog has closed. They come
    // up inside a timer call, where a QVERIFY2 would not leave the test function.
    QString failure;
    // Takes the place of the standard look, it does not come on top of it: a function set here has
    // to call lookAt() itself for whatever it wants checked.
    std::function<void(QWidget*)> extra;
    // Must be called before the step that opens the dialog. That step blocks in the dialog's own
    // event loop, and it is this loop that fires the timer. The lambda holds the object's address,
    // so the object has to live until the dialog was seen.
    void arm() { QTimer::singleShot(50, [this] { step(); }); }
    void step()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // The dialog may take longer than the first 50 ms to come up, so the question is put again
        // every 20 ms until there is one.
        if (!modal) {
            QTimer::singleShot(20, [this] { step(); });
            return;
        }
        seen = true;
        QTest::qWait(100);
        if (extra)
            extra(modal);
        else
            lookAt(modal, name);
        // Closing ends the dialog's event loop, and only then does the blocked call in the test
        // return. Without it the test would hang there.
        modal->close();
    }
    // Appends to failure, so one dialog can be looked at several times under different names, as
    // is done for the settings tabs.
    void lookAt(QWidget* modal, const QString& shot)
    {
        modal->grab();
        QDir().mkpath(TestEnv::artifactDir() + QStringLiteral("/walkthrough"));
        modal->grab().save(TestEnv::artifactDir() + QStringLiteral("/walkthrough/") + shot + QStringLiteral(".png"));
        const QStringList wrong = problems(modal);
        if (!wrong.isEmpty())
            failure += shot + QStringLiteral(":\n  ") + wrong.join(QStringLiteral("\n  ")) + QLatin1Char('\n');
    }
};

// Relative luminance, from 0 for black to 1 for white. The screen values are first turned back
// into linear light, with a straight piece near black and a power curve above it, then weighted by
// how bright the eye finds each colour. The weights add up to 1, so white gives exactly 1.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// How well a link reads on the ground it is painted on (1: not at all).
double linkContrast(QLabel* label)
{
    // Taken from the window, so the ground under the label is in it.
    QWidget* top = label->window();
    const QImage shot = top->grab(QRect(label->mapTo(top, QPoint(0, 0)), label->size())).toImage();
    // The ground is taken to be the colour with the most pixels, as the strokes of a text cover
    // less than the space around them. Starting at -1 lets the first colour counted win over
    // nothing.
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    // The link colour comes from the palette and not from the picture, where smoothed edges mix it
    // with the ground.
    const double a = luminance(label->palette().color(QPalette::Link));
    const double b = luminance(QColor(ground));
    // The lighter of the two goes on top, so the result is the same for light on dark and dark on
    // light. It runs from 1 for equal colours to (1 + 0.05) / (0 + 0.05) = 21 for black on white.
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

// Fills a task by hand, so the views have a title, a duration and a size to lay out without a
// download having run. The main window test passes result 1 for one clip and 0 for the other to
// have both on show.
XTask* addTask(XDownConvertWidget* panel, const QString& url, const QString& title, int result)
{
    XTask* task = panel->proxyModel()->addTask(url, 0);
    task->setTitle(title);
    task->setDuration(75);
    task->setFileSize(2048 * 1024);
    task->setResult(result);
    task->setVisible(true);
    task->setStatus(XTask::STATUS_STOPPED);
    return task;
}
}

// QtTest runs the private slots in the order they are declared and feeds each one from the slot of
// the same name ending in _data. The temporary folder is shared by all of them: init() hands it to
// the intake, and properties() puts its clip there.
class TestWalkthrough : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // When this fails QtTest runs none of the tests, so they can rely on the folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Runs before every row of a table, not just once per test function.
    void init() { UiTest::prepareQuietIntake(m_dir.path(), 1); }

    // The row names become file names, with underscores for the blanks, so they must stay unique
    // and fit for a path. Category is the row picked in taskTypeList; the list flag matters to the
    // later checks only for category 1.
    void mainWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("list");
        QTest::newRow("800x600 browser") << QSize(800, 600) << 0 << true;
        QTest::newRow("800x600 list") << QSize(800, 600) << 1 << true;
        QTest::newRow("800x600 thumbnails") << QSize(800, 600) << 1 << false;
        QTest::newRow("1366x768 list") << QSize(1366, 768) << 1 << true;
        QTest::newRow("1366x768 thumbnails") << QSize(1366, 768) << 1 << false;
    }
    void mainWindow()
    {
        QFETCH(QSize, size);
        QFETCH(int, category);
        QFETCH(bool, list);
        MainWindow window;
        window.show(true);
        QWidget* frame = window.widgetFrame();
        // The size goes to the frame and not to the MainWindow, since the frame is the widget that
        // is awaited and photographed below.
        frame->resize(size);
        XDownConvertWidget* panel = window.findChild<XDownConvertWidget*>();
        addTask(panel, QStringLiteral("http://127.0.0.1:9/watch?v=1"), QStringLiteral("A clip with a fairly long title"), 1);
        addTask(panel, QStringLiteral("http://127.0.0.1:9/watch?v=2"), QStringLiteral("Another clip"), 0);
        panel->setListView(list);
        panel->findChild<QListWidget*>(QStringLiteral("taskTypeList"))->setCurrentRow(category);
        // One selected task: its row or card shows the selection colours.
        if (category != 0)
            panel->findChild<QTableView*>(QStringLiteral("taskTable"))->selectRow(0);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTest::qWait(200);
        look(frame, QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));

        // The category list has room for a busy list.
        auto* categories = panel->findChild<QListWidget*>(QStringLiteral("taskTypeList"));
        const QString busy = QCoreApplication::translate("XTaskList", "Downloading") + QStringLiteral("(999)");
        // The caption is translated first, so the check holds for the language the program runs
        // in. It uses a count of three digits, which the window with its two tasks would not show
        // by itself.
        QVERIFY2(categories->fontMetrics().horizontalAdvance(busy) + categories->iconSize().width() + 8
                     <= categories->viewport()->width(),
                 qPrintable(QString::number(categories->viewport()->width())));
        if (!list && category == 1) {
            // The selected card's links read well, and its play overlay
            // sits on its picture.
            QWidget* card = panel->findChild<QWidget*>(QStringLiteral("XThumbnailEditor"));
            QVERIFY(card);
            auto* link = card->findChild<QLabel*>(QStringLiteral("urlContentLabel"));
            // A link of luminance 0.2 on white gives 1.05 / 0.25 = 4.2 and passes; one of 0.4
            // gives about 2.3 and fails.
            QVERIFY2(linkContrast(link) >= 3.0, qPrintable(QString::number(linkContrast(link))));
            auto* picture = card->findChild<QLabel*>(QStringLiteral("imageLabel"));
            auto* play = card->findChild<QLabel*>(QStringLiteral("playLabel"));
            // The picture is mapped into the card's coordinates, while geometry() is relative to
            // the parent, so the comparison counts on playLabel being a direct child of the card.
            // Centres are whole pixels, hence the tolerance of one pixel in one direction; off by
            // one in both adds up to 2 and fails.
            const QPoint off = QRect(picture->mapTo(card, QPoint(0, 0)), picture->size()).center() - play->geometry().center();
            QVERIFY2(off.manhattanLength() <= 1, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        }
        if (list && category == 1) {
            // The title column takes the free width.
            auto* table = panel->findChild<QTableView*>(QStringLiteral("taskTable"));
            QVERIFY2(table->columnWidth(1) > table->columnWidth(8),
                     qPrintable(QStringLiteral("%1 %2").arg(table->columnWidth(1)).arg(table->columnWidth(8))));
        }
    }

    void dialogsOfTheMainWindow_data()
    {
        // Holds the object name of the QAction to trigger, not its caption, so the test does not
        // depend on the language.
        QTest::addColumn<QString>("action");
        QTest::newRow("new download") << QStringLiteral("actionNewDownload");
        QTest::newRow("new convert") << QStringLiteral("actionNewConvert");
        QTest::newRow("settings") << QStringLiteral("actionSetting");
    }
    void dialogsOfTheMainWindow()
    {
        QFETCH(QString, action);
        MainWindow window;
        window.show(true);
        ModalLook modal;
        modal.name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        if (action == QLatin1String("actionSetting"))
            modal.extra = [&modal](QWidget* dialog) {
                // The pages behind the current tab are hidden and problems() skips what is hidden,
                // so each page is brought up, given time to lay out and looked at under a name of
                // its own.
                auto* tabs = dialog->findChild<QTabWidget*>();
                for (int i = 0; tabs && i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    QTest::qWait(50);
                    modal.lookAt(dialog, QStringLiteral("settings_%1").arg(i));
                }
            };
        modal.arm();
        // Returns only after the dialog is closed, which is the work of the timer armed one line
        // earlier. Swapping the two lines would leave the dialog open for good.
        window.findChild<QAction*>(action)->trigger();
        QVERIFY(modal.seen);
        QVERIFY2(modal.failure.isEmpty(), qPrintable(modal.failure));
    }

    void properties()
    {
        const QString clip = m_dir.filePath(QStringLiteral("clip.mp4"));
        QProcess ffmpeg;
        // Needs ffmpeg on the search path. It makes a test picture of 320x240 that runs for one
        // second at 25 frames, so the dialog has a real file to read. The exit code is looked at
        // only if the process ended within 30 seconds.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1",
                                                "-c:v", "mpeg4", clip});
        QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
        XMediaInfo dialog;
        QVERIFY(dialog.fillInfo(clip, QStringLiteral("http://127.0.0.1:9/watch?v=1")));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        look(&dialog, QStringLiteral("properties"));
    }

    void rename()
    {
        XRenameDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        look(&dialog, QStringLiteral("rename"));
    }

    void miniBrowser()
    {
        MiniWebBrowser browser;
        browser.resize(640, 400);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        // The start page from the program folder, not an error page.
        QWebFrame* frame = browser.webView()->page()->mainFrame();
        // Loading goes on in the event loop, so the condition is tried again until it holds or the
        // macro's time is up. Links inside #sites are what tells the start page from an error
        // page.
        QTRY_VERIFY(frame->findAllElements(QStringLiteral("#sites a")).count() > 0);
        look(&browser, QStringLiteral("mini_browser"));
    }

    void feedDialog()
    {
        XFeedDialog dialog(nullptr, Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        dialog.show(true);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        look(&dialog, QStringLiteral("feed_dialog"));
    }

    void powerNotice()
    {
        // The look starts 50 ms after arm() and closes the notice soon after, long before 30
        // seconds are over. Keep this well above the time the look takes: the notice is for a
        // shutdown.
        OxPowerState::setCountdownSeconds(30);
        ModalLook modal;
        modal.name = QStringLiteral("power_notice");
        modal.arm();
        // Closed by the look: cancelled, nothing asked of the system.
        QVERIFY(!OxPowerState(OxPowerState::Shutdown).exec());
        QVERIFY(modal.seen);
        QVERIFY2(modal.failure.isEmpty(), qPrintable(modal.failure));
    }

    // A first run with the window over the whole screen: the drop zone does
    // not lie on the window's buttons, and a click there reaches them.
    void dropZoneKeepsClearOfTheButtons_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("window as big as the screen") << false;
        QTest::newRow("maximized window") << true;
    }
    void dropZoneKeepsClearOfTheButtons()
    {
        QFETCH(bool, maximized);
        // A stored geometry would compete with the one set below, so the keys are removed before
        // the window is built.
        for (const char* key : {"pos", "size", "maximized", "client"})
            OxPref::instance()->remove(QStringLiteral("OxWindowGeometry/OxWidgetFrame/") + QLatin1String(key));
        // This and the switch for the drop zone are set ahead of the MainWindow, so that it starts
        // with them.
        setDropZonePos(QPoint(0, 0));
        XPref_General::instance()->setShowDropZone(true);
        MainWindow window;
        QWidget* frame = window.widgetFrame();
        const QRect area = frame->screen()->availableGeometry();
        if (maximized)
            frame->setWindowState(Qt::WindowMaximized);
        else
            frame->setGeometry(area);
        window.show(true);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // The zone is a window of its own, without a parent.
        XDropZone* zone = nullptr;
        // As the zone has no parent, window.findChild() would not reach it; it has to be picked
        // from the program's top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* z = qobject_cast<XDropZone*>(top))
                zone = z;
        QVERIFY(zone && zone->isVisible());
        QTest::qWait(200);
        QDir().mkpath(TestEnv::artifactDir() + QStringLiteral("/walkthrough"));
        // Takes the whole screen, because a grab of one widget would not show the zone and the
        // window side by side.
        frame->screen()->grabWindow(0).save(TestEnv::artifactDir() + QStringLiteral("/walkthrough/drop_zone_beside_")
                                             + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                             + QStringLiteral(".png"));
        const QRect placed = zone->frameGeometry();
        QVERIFY(area.contains(placed));
        for (QToolButton* button : window.findChildren<QToolButton*>()) {
            if (!button->isVisible())
                continue;
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            // Both rectangles are in screen coordinates, so they can be compared although they
            // belong to different windows. The hit test after it catches what rectangles cannot:
            // something else lying over the middle of the button.
            QVERIFY2(!at.intersects(placed), qPrintable(button->objectName()));
            // What the X server finds under the pointer there.
            QCOMPARE(QApplication::widgetAt(at.center()), static_cast<QWidget*>(button));
        }
        // Nor on any other control of the window.
        for (QWidget* control : window.findChildren<QWidget*>()) {
            if (!control->isVisible()
                || !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) || qobject_cast<QLineEdit*>(control)))
                continue;
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            QVERIFY2(!at.intersects(placed), qPrintable(control->objectName()));
        }
        // The menu bar is neither a button nor an input field, so the loop above does not cover
        // it.
        const QRect bar(window.menuBar()->mapToGlobal(QPoint(0, 0)), window.menuBar()->size());
        QVERIFY(!bar.intersects(placed));
    }

    void dropZone()
    {
        XDropZone zone(nullptr, Qt::WindowFlags());
        // The skin gives a picture for each state.
        for (const QString& picture : {zone.defaultImage(), zone.image0(), zone.image1(), zone.image2(), zone.image3()})
            QVERIFY2(QFileInfo(picture).isFile(), qPrintable(picture));
        zone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zone));
        QTest::qWait(100);
        look(&zone, QStringLiteral("drop_zone"));
        // The picture is there: not one colour over the whole zone.
        const QImage shot = zone.grab().toImage();
        // Every second pixel in both directions is enough to tell a picture from a plain fill, and
        // reads only a quarter of them. More than four colours are asked for, so a flat ground
        // with a simple border does not pass.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
    }

    // A download running at a speed with many digits: all of it shows
    // under the picture.
    void dropZoneWithASpeed()
    {
        MainWindow window;
        window.show(true);
        XTask* task = window.taskPanel()->proxyModel()->addTask(QStringLiteral("http://127.0.0.1:9/watch?v=9"), 0);
        // The cast proves that the panel makes the test's own tasks; only those have a speed that
        // can be set by hand.
        auto* fake = dynamic_cast<FakeTask*>(task);
        QVERIFY(fake);
        fake->kbPerSecond = 1023;
        XTaskContrl::instance()->startTask(task);
        // The states are set by hand, capturing before downloading, so no real transfer is needed
        // to get there.
        task->setStatus(XTask::STATUS_CAPTURING);
        task->setStatus(XTask::STATUS_DOWNLOADING);
        // Called directly, so the zone's text is up to date when it is compared below.
        window.on_showStatusInfo();
        XDropZone* zone = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* z = qobject_cast<XDropZone*>(top))
                zone = z;
        QVERIFY(zone && zone->isVisible());
        QCOMPARE(zone->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(), QStringLiteral("1023KB/s"));
        look(zone, QStringLiteral("drop_zone_speed"));
        // Stopped again, so the window is not torn down while a task still counts as downloading.
        task->setStatus(XTask::STATUS_STOPPED);
    }
};

// Supplies main() with an application object. The moc file is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
