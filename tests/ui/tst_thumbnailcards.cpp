// The thumbnail view: each task row is a live card that follows the task
// model through the filter proxy, and the task panel opens one per row.
#include "UiTestTasks.h"

#include "EditionSwitch.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "XDownConvertWidget.h"
#include "XFilterProxyModel.h"
#include "XTaskModel.h"
#include "XThumbnailEditor.h"
#include "XThumbnailEditorDelegate.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Builds real cards in a table view and checks their texts, pictures, progress, styles and clicks,
// partly by reading pixels of the rendered card. For each test and data row, init() sets up a
// chain from model to proxy to view to delegate; addTask() puts a task into it, and cardOf() opens
// its card and waits for the first paint. A change to the task then travels along the chain and
// reaches the card through the event loop, so later checks poll with QTRY macros. The last tests
// use a whole XDownConvertWidget with its own proxy and delegate instead, and ffmpeg must be on
// the path for the pictures.
class TstThumbnailCards : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Source of the chain. It must outlive the proxy and the view, which cleanup() ensures by its
    // order of deletion.
    XTaskModel* m_model = nullptr;
    // Tasks are created and rows looked up through this proxy, so row numbers in the tests are
    // proxy rows.
    XFilterProxyModel* m_proxy = nullptr;
    // Owns the delegate and, through its viewport, the open cards; deleting the view removes them
    // all.
    QTableView* m_view = nullptr;
    // A child of m_view, so cleanup() does not delete it. The pointer may be used only between
    // init() and cleanup().
    XThumbnailEditorDelegate* m_delegate = nullptr;

    // A one-frame picture of one colour, made by the real encoder.
    QString makeThumbnail(const QString& name, const QString& colour)
    {
        // Returns the path of the new file, or an empty string when ffmpeg cannot be started,
        // needs more than 30 seconds or reports an error; callers check for that before they use
        // the path. An existing file of the same name is overwritten.
        const QString path = m_dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=128x96").arg(colour),
                      "-frames:v", "1", path});
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
            return QString();
        return path;
    }

    // A picture in four quarters: red, green / blue, yellow.
    QString makeQuarters(const QString& name, const QSize& size)
    {
        // Each quarter has half the width and half the height, so 320x240 is put together from
        // four pictures of 160x120. Width and height must be even, or the halves do not add up to
        // the requested size.
        const QString path = m_dir.filePath(name);
        const QString quarter = QStringLiteral("s=%1x%2").arg(size.width() / 2).arg(size.height() / 2);
        QProcess ffmpeg;
        // The filter text names the second colour lime because that is pure green (0, 255, 0) to
        // ffmpeg, equal to Qt::green, while its green is darker. A single arg() call replaces
        // every %1 in the text.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-filter_complex",
                      QStringLiteral("color=c=red:%1[a];color=c=lime:%1[b];color=c=blue:%1[c];color=c=yellow:%1[d];"
                                     "[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack")
                          .arg(quarter),
                      "-frames:v", "1", path});
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
            return QString();
        return path;
    }

    // WCAG contrast ratio of two colours.
    static double contrast(const QColor& a, const QColor& b)
    {
        // Turns each sRGB channel into linear light before weighting, since the stored values are
        // not proportional to brightness.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double la = luminance(a) + 0.05;
        const double lb = luminance(b) + 0.05;
        // The lighter colour goes on top, so the order of the arguments does not matter and the
        // result is never below 1. Equal colours give 1, black and white give 1.05 / 0.05 = 21.
        return la > lb ? la / lb : lb / la;
    }

    // The colour most pixels of the area have.
    static QColor commonColour(const QImage& image, const QRect& area)
    {
        // Counts exact colours, so it suits areas with a flat ground; anti-aliased edges spread
        // over many rare values and lose. On a tie the winner depends on the order of the hash,
        // and an empty area gives black.
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb best = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                best = it.key();
            }
        }
        return QColor(best);
    }

    // Gives the place of a widget in card coordinates. These are also pixel positions in the image
    // from rendered(), which has the size of the card and no scaling. The widget must lie inside
    // the card.
    static QRect areaIn(XThumbnailEditor* card, QWidget* widget)
    {
        return QRect(widget->mapTo(card, QPoint(0, 0)), widget->size());
    }

    // With the default arguments the task is finished: stopped, with result 1. Tests of a running
    // or unfinished task pass result 0. The file name is left unset, which noOutputFileNoAlert()
    // depends on.
    XTask* addTask(const QString& url, XTask::TASK_STATUS status = XTask::STATUS_STOPPED, int result = 1)
    {
        XTask* task = m_proxy->addTask(url, 0);
        task->setTitle(QStringLiteral("A clip"));
        task->setSavePath(m_dir.path());
        task->setDuration(75);
        task->setFileSize(2048);
        task->setVisible(true);
        task->setResult(result);
        task->setStatus(status);
        return task;
    }

    // The card of the task, once the view has opened it and painted it.
    XThumbnailEditor* cardOf(XTask* task)
    {
        // Opens the editor in the thumbnail column of the task's row and then asks the delegate
        // for it by the address of the task. The result is null when there is no card or when it
        // is not filled within 5 seconds, so callers verify it. The card still belongs to the
        // view.
        const QModelIndex index = m_proxy->indexOf(task).siblingAtColumn(XTaskModel::ThumbnailViewColumn);
        m_view->openPersistentEditor(index);
        m_view->setRowHeight(index.row(), 155);
        XThumbnailEditor* card = m_delegate->editorFor(qint64(quintptr(task)));
        // The first paint fills the card; until then its title is the form's.
        const auto filled = [&] { return card->findChild<QLabel*>("titleLabel")->text() != QLatin1String("Title"); };
        // The null test has to come first, because the lambda uses the card unchecked.
        if (card && !QTest::qWaitFor(filled, 5000))
            return nullptr;
        return card;
    }

    // The panel has a delegate of its own, unrelated to m_delegate. The result is null when the
    // thumbnail column has a delegate of another type.
    static XThumbnailEditorDelegate* cardDelegate(XDownConvertWidget& panel)
    {
        auto* table = panel.findChild<QTableView*>("taskTable");
        return qobject_cast<XThumbnailEditorDelegate*>(table->itemDelegateForColumn(XTaskModel::ThumbnailViewColumn));
    }

    // Finds a label by its object name in the form. A wrong name gives null, and the tests mostly
    // use the result directly, so a renamed label has to be renamed here as well.
    static QLabel* label(XThumbnailEditor* card, const char* name) { return card->findChild<QLabel*>(name); }
    static QProgressBar* bar(XThumbnailEditor* card) { return card->findChild<QProgressBar*>("progressBar"); }

    // Draws the card with its children into an image of the same size. The white fill replaces the
    // undefined pixels of a new QImage, so spots the card leaves unpainted have a known colour.
    static QImage rendered(XThumbnailEditor* card)
    {
        QImage image(card->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        card->render(&image);
        return image;
    }

private slots:
    void initTestCase()
    {
        // Without the temporary directory no picture can be written, so this is checked once
        // before the tests.
        QVERIFY(m_dir.isValid());
        // The handler answers Ok in place of a user. What would have been shown is read back with
        // OxMessageBox::shown().
        OxMessageBox::setHandler([](const OxMessageRecord&) { return QMessageBox::Ok; });
    }

    void init()
    {
        // State that outlives a test is put back first: the tasks, the skin and the recorded
        // messages. doubleClick() counts messages, so a record left from an earlier row would make
        // its count wrong.
        UiTest::resetTasks();
        OxSkinItemModel::instance()->reload();
        OxMessageBox::clearShown();
        m_model = new XTaskModel;
        // As in the panel's thumbnail view: a change refreshes the whole row.
        m_model->setListView(false);
        m_proxy = new XFilterProxyModel;
        m_proxy->setSourceModel(m_model);
        m_proxy->setDynamicSortFilter(false);
        m_view = new QTableView;
        m_view->setModel(m_proxy);
        // Hides the columns before the thumbnail column, so the card gets the width of the view
        // once the last section stretches.
        for (int column = 0; column < XTaskModel::ThumbnailViewColumn; ++column)
            m_view->setColumnHidden(column, true);
        m_view->horizontalHeader()->setStretchLastSection(true);
        m_delegate = new XThumbnailEditorDelegate(m_view);
        m_view->setItemDelegateForColumn(XTaskModel::ThumbnailViewColumn, m_delegate);
        m_view->resize(760, 400);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }

    void cleanup()
    {
        // The view goes first, together with its cards, while the proxy and the model they read
        // from still exist.
        delete m_view;
        delete m_proxy;
        delete m_model;
        m_view = nullptr;
        m_proxy = nullptr;
        m_model = nullptr;
    }

    // The thumbnail is set before the card opens, so the first paint has the complete task to
    // show.
    void cardShowsTheTask()
    {
        const QString thumb = makeThumbnail("red.png", "red");
        QVERIFY(!thumb.isEmpty());
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=abc"));
        task->setThumbFileName(thumb);
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);

        QCOMPARE(label(card, "titleLabel")->text(), QStringLiteral("A clip"));
        QCOMPARE(label(card, "urlContentLabel")->toolTip(), QStringLiteral("http://www.youtube.com/watch?v=abc"));
        QVERIFY(label(card, "urlContentLabel")->text().contains("href='http://www.youtube.com/watch?v=abc'"));
        QCOMPARE(label(card, "pathContentLabel")->toolTip(), m_dir.path());
        // Size and duration are compared with the text of the model rather than with fixed
        // strings, so the test holds when the number format changes but fails when card and table
        // differ. Row 0 is the only task.
        QCOMPARE(label(card, "fileSizeContentLabel")->text(), m_proxy->index(0, XTaskModel::FileSizeColumn).data().toString());
        QCOMPARE(label(card, "durationLabel")->text(), m_proxy->index(0, XTaskModel::DurationColumn).data().toString());
        QVERIFY(label(card, "durationLabel")->isVisible());
        QCOMPARE(label(card, "statusLabel")->text(), QStringLiteral("Finished"));
        QVERIFY(!bar(card)->isVisible());
        // The site icon, the status icon and the play overlay of a finished task.
        QVERIFY(!label(card, "srcIconLabel")->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(label(card, "srcIconLabel")->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
        QVERIFY(!label(card, "iconLabel")->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!label(card, "playLabel")->pixmap(Qt::ReturnByValue).isNull());

        // The thumbnail as drawn: a corner of the image label that the
        // play overlay does not cover.
        QLabel* image = label(card, "imageLabel");
        // Two pixels in from the corner, so that a pixel at the very edge does not decide the
        // result.
        const QPoint corner = image->mapTo(card, QPoint(2, 2));
        const QImage picture = rendered(card);
        picture.save(TestEnv::artifactDir() + QStringLiteral("/thumbnail-card.png"));
        const QColor drawn = picture.pixelColor(corner);
        // Limits instead of an exact red leave room for small colour shifts from encoding and
        // scaling.
        QVERIFY2(drawn.red() > 200 && drawn.green() < 60 && drawn.blue() < 60, qPrintable(drawn.name()));
    }

    // The whole picture shows, scaled into its place with its aspect kept.
    void thumbnailKeepsItsAspect_data()
    {
        QTest::addColumn<QSize>("size");
        // The sizes cover a picture larger than its place, a wide one, an upright one and a small
        // one that has to be enlarged.
        QTest::newRow("4:3, larger") << QSize(320, 240);
        QTest::newRow("16:9") << QSize(640, 360);
        QTest::newRow("upright") << QSize(240, 320);
        QTest::newRow("smaller") << QSize(64, 48);
    }
    void thumbnailKeepsItsAspect()
    {
        QFETCH(QSize, size);
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const QString thumb = makeQuarters(QStringLiteral("quarters-%1.png").arg(name), size);
        QVERIFY(!thumb.isEmpty());
        // A running task with result 0 has no play overlay, so nothing is drawn over the quarters.
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=q"), XTask::STATUS_DOWNLOADING, 0);
        task->setThumbFileName(thumb);
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        QLabel* image = label(card, "imageLabel");
        // Computes the expected size independently of the card. If the place were 160x120, the
        // upright 240x320 picture would be limited by its height and shrink to 90x120.
        const QSize shown = size.scaled(image->contentsRect().size(), Qt::KeepAspectRatio);
        const QImage picture = rendered(card);
        picture.save(TestEnv::artifactDir() + QStringLiteral("/thumbnail-card-%1.png").arg(name));
        // Each quarter near its corner of the picture as drawn, centred in its place.
        const QPoint centre = areaIn(card, image).center();
        // A quarter of the shown size away from the centre is the middle of each coloured quarter,
        // far from the blurred seams. For 90x120 that is 22 pixels sideways and 30 up or down.
        const int dx = shown.width() / 4;
        const int dy = shown.height() / 4;
        const struct {
            QPoint at;
            QColor colour;
        } quarters[] = {{centre + QPoint(-dx, -dy), Qt::red}, {centre + QPoint(dx, -dy), Qt::green},
                        {centre + QPoint(-dx, dy), Qt::blue}, {centre + QPoint(dx, dy), Qt::yellow}};
        for (const auto& quarter : quarters) {
            const QColor drawn = picture.pixelColor(quarter.at);
            // Adds the differences of the three channels. Two of the four pure colours differ by
            // at least 255, so a limit of 90 accepts scaling effects but no swapped quarter.
            const int distance = qAbs(drawn.red() - quarter.colour.red()) + qAbs(drawn.green() - quarter.colour.green())
                + qAbs(drawn.blue() - quarter.colour.blue());
            QVERIFY2(distance < 90,
                     qPrintable(QStringLiteral("%1 where %2 belongs").arg(drawn.name(), quarter.colour.name())));
        }
        // The pixmap may hold more pixels than it covers on a high-density screen; dividing by its
        // pixel ratio gives the size as shown.
        QCOMPARE(image->pixmap(Qt::ReturnByValue).size() / image->pixmap(Qt::ReturnByValue).devicePixelRatio(), shown);
    }

    // The duration is light text on a dark backing, readable on a dark
    // picture, on a light one and on the placeholder.
    void durationReadableOnAnyPicture_data()
    {
        // An empty colour means that no thumbnail is set. The last row is 3 * 3600 + 25 * 60 + 7 =
        // 12307 seconds, whose hours make the text longer and test the width of the label.
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("seconds");
        QTest::newRow("black picture") << "black" << 75;
        QTest::newRow("white picture") << "white" << 75;
        QTest::newRow("grey picture") << "0x404040" << 75;
        QTest::newRow("placeholder") << QString() << 75;
        QTest::newRow("placeholder, over an hour") << QString() << 3 * 3600 + 25 * 60 + 7;
    }
    void durationReadableOnAnyPicture()
    {
        QFETCH(QString, colour);
        QFETCH(int, seconds);
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=d"));
        task->setDuration(seconds);
        if (!colour.isEmpty()) {
            const QString thumb = makeThumbnail(QStringLiteral("plain-%1.png").arg(colour), colour);
            QVERIFY(!thumb.isEmpty());
            task->setThumbFileName(thumb);
        }
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        QLabel* duration = label(card, "durationLabel");
        QVERIFY(duration->isVisible());
        // Never cut.
        QVERIFY2(duration->fontMetrics().horizontalAdvance(duration->text()) <= duration->contentsRect().width(),
                 qPrintable(duration->text()));
        const QImage picture = rendered(card);
        // Makes a file name out of the row's tag: "placeholder, over an hour" becomes
        // "placeholder-over-an-hour".
        picture.save(TestEnv::artifactDir() + QStringLiteral("/thumbnail-duration-%1.png")
                                                  .arg(QString(QTest::currentDataTag()).replace(' ', '-').remove(',')));
        const QRect area = areaIn(card, duration);
        // The backing fills more of the label than the letters do, so its colour is taken to be
        // the most frequent one.
        const QColor backing = commonColour(picture, area);
        QColor text = backing;
        // Looks for the pixel that stands out most from the backing. Edges of letters are blended
        // with the ground, so the strongest contrast is the one closest to the real text colour.
        // The search starts from the backing itself, with a contrast of 1, so a label without text
        // fails below.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (contrast(picture.pixelColor(x, y), backing) > contrast(text, backing))
                    text = picture.pixelColor(x, y);
        QVERIFY2(contrast(text, backing) >= 4.5, qPrintable(text.name() + " on " + backing.name()));
        // Contrast has no direction, so dark text on a light backing would pass the check above;
        // this one asks for the text to be the lighter of the two.
        QVERIFY2(text.lightness() > backing.lightness(), qPrintable(text.name() + " on " + backing.name()));
    }

    // Without a thumbnail the placeholder carries no play symbol of its
    // own: a finished task shows the overlay's one, an unfinished task none.
    void placeholderShowsOnePlaySymbol_data()
    {
        // The result alone separates the two rows: both tasks are stopped and have no thumbnail.
        QTest::addColumn<int>("result");
        QTest::newRow("finished") << 1;
        QTest::newRow("unfinished") << 0;
    }
    void placeholderShowsOnePlaySymbol()
    {
        QFETCH(int, result);
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=p"), XTask::STATUS_STOPPED, result);
        task->setDuration(0);
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        // The duration would be counted as a mark on the placeholder, so the label is hidden
        // before the card is rendered.
        label(card, "durationLabel")->hide();
        const QImage picture = rendered(card);
        picture.save(TestEnv::artifactDir()
                     + QStringLiteral("/thumbnail-placeholder-%1.png").arg(QTest::currentDataTag()));
        const QRect image = areaIn(card, label(card, "imageLabel"));
        const QColor ground = commonColour(picture, image);
        QLabel* play = label(card, "playLabel");
        QRect symbol;
        // The place of the overlay's symbol is computed from its pixmap, centred in the play
        // label: 32x32 in an area of 100x80 starts 34 pixels in and 24 down. For an unfinished
        // task the rectangle stays empty and contains no pixel, so nothing is excused.
        if (result > 0) {
            const QPixmap symbolPicture = play->pixmap(Qt::ReturnByValue);
            const QSize size = symbolPicture.size() / symbolPicture.devicePixelRatio();
            symbol = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, areaIn(card, play));
        }
        // Grows into the bounding box of all pixels that stand out from the ground outside the
        // symbol. The limit of 1.3 passes faint shading. It must stay empty; otherwise the message
        // tells where the marks are.
        QRect marked;
        for (int y = image.top(); y <= image.bottom(); ++y)
            for (int x = image.left(); x <= image.right(); ++x)
                if (contrast(picture.pixelColor(x, y), ground) > 1.3 && !symbol.contains(x, y))
                    marked |= QRect(x, y, 1, 1);
        QVERIFY2(marked.isEmpty(),
                 qPrintable(QStringLiteral("marks at %1,%2 %3x%4 beside the play symbol")
                                .arg(marked.x()).arg(marked.y()).arg(marked.width()).arg(marked.height())));
    }

    void thumbnailFollowsTheFile()
    {
        const QString red = makeThumbnail("red2.png", "red");
        const QString blue = makeThumbnail("blue.png", "blue");
        QVERIFY(!red.isEmpty() && !blue.isEmpty());
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=t"), XTask::STATUS_DOWNLOADING);
        task->setThumbFileName(red);
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        QLabel* image = label(card, "imageLabel");
        // Reads the label's pixmap, not a rendering, so overlays do not matter. Pixel (5, 5) is
        // enough because the picture has a single colour.
        QTRY_COMPARE(image->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5).red() > 200, true);

        task->setThumbFileName(blue);
        QTRY_COMPARE(image->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5).blue() > 200, true);

        // A picture that does not load keeps the old one: a file that
        // exists but holds no image.
        const QString broken = m_dir.filePath("broken.png");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        task->setThumbFileName(broken);
        // Waits until the model holds the new file name, so that the next check cannot succeed
        // merely because the change has not arrived.
        QTRY_COMPARE(m_proxy->index(0, XTaskModel::ThumbnailFileColumn).data().toString(), broken);
        // The title serves as a signal: once the card shows "renamed" it has been refreshed after
        // the broken file was set, so a picture that is still blue was really kept.
        task->setTitle(QStringLiteral("renamed"));
        QTRY_COMPARE(label(card, "titleLabel")->text(), QStringLiteral("renamed"));
        QVERIFY(image->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5).blue() > 200);
    }

    void progressWhileRunning()
    {
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=run"), XTask::STATUS_DOWNLOADING, 0);
        // The progress is set before the card opens, so the bar has to take it from the first
        // paint and not from a change signal.
        task->setProgress(42);
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        QTRY_VERIFY(bar(card)->isVisible());
        QCOMPARE(bar(card)->value(), 42);
        QCOMPARE(bar(card)->toolTip(), QStringLiteral("Downloading..."));
        QVERIFY(!label(card, "statusLabel")->isVisible());
        // An unfinished download has nothing to play yet, hence no overlay.
        QVERIFY(label(card, "playLabel")->pixmap(Qt::ReturnByValue).isNull());

        task->setProgress(77);
        QTRY_COMPARE(bar(card)->value(), 77);
        // A stream of unknown size: a busy bar, no made-up percentage.
        task->setProgress(-1);
        // A maximum of 0 puts the bar into its busy state. The next step checks the way back: with
        // 12 percent the maximum has to be 100 again, or the bar would stay busy.
        QTRY_COMPARE(bar(card)->maximum(), 0);
        task->setProgress(12);
        QTRY_COMPARE(bar(card)->value(), 12);
        QCOMPARE(bar(card)->maximum(), 100);

        // The result is set before the status. The other way round the task would for a moment be
        // stopped with result 0, which reads as stopped and not as finished.
        task->setResult(1);
        task->setStatus(XTask::STATUS_STOPPED);
        QTRY_VERIFY(label(card, "statusLabel")->isVisible());
        QCOMPARE(label(card, "statusLabel")->text(), QStringLiteral("Finished"));
        QVERIFY(!bar(card)->isVisible());
        QTRY_VERIFY(!label(card, "playLabel")->pixmap(Qt::ReturnByValue).isNull());
    }

    void longAddressIsElided()
    {
        // 31 characters plus 300 make an address of 331, too long for the label. The full address
        // must be missing from the whole label text, link target included, and stay readable in
        // the tooltip; U+2026 is the ellipsis that marks the cut.
        const QString url = QStringLiteral("http://www.youtube.com/watch?v=") + QString(300, QLatin1Char('x'));
        XTask* task = addTask(url);
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        QLabel* link = label(card, "urlContentLabel");
        QCOMPARE(link->toolTip(), url);
        QVERIFY(!link->text().contains(url));
        QVERIFY(link->text().startsWith("<a href='http://www.youtube.com/watch?v=xxx"));
        QVERIFY(link->text().contains(QChar(0x2026)));
    }

    void addressCannotAddMarkup()
    {
        // The label shows rich text. Inserted as it is, the quote in this address would end the
        // href attribute and the rest would turn into bold text. It has to appear escaped, while
        // the tooltip keeps the address as it was given.
        const QString url = QStringLiteral("http://127.0.0.1/'><b>bold</b>");
        XTask* task = addTask(url);
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        QLabel* link = label(card, "urlContentLabel");
        QVERIFY(!link->text().contains("<b>"));
        QVERIFY(link->text().contains("&lt;b&gt;"));
        QCOMPARE(link->toolTip(), url);
    }

    // A double click on the picture tries to open the file and has to report that it is gone. On
    // the title or the info grid it must not raise a message.
    void doubleClick_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("alerts");
        QTest::newRow("thumbnail, file deleted") << QStringLiteral("imageLabel") << true;
        QTest::newRow("title") << QStringLiteral("titleLabel") << false;
        QTest::newRow("info grid") << QStringLiteral("infoFrame") << false;
    }
    void doubleClick()
    {
        QFETCH(QString, target);
        QFETCH(bool, alerts);
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=gone"));
        // The file is never created, so the path is set but leads nowhere.
        task->setFileName(m_dir.filePath("deleted.mp4"));
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        auto* widget = card->findChild<QWidget*>(target);
        QVERIFY(widget);
        // The event goes to the card itself at the centre of the target, so the card must work out
        // from the position which part was hit.
        const QPoint at = widget->mapTo(card, widget->rect().center());
        QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, at);
        const QList<OxMessageRecord> shown = OxMessageBox::shown();
        QCOMPARE(shown.size(), alerts ? 1 : 0);
        if (alerts) {
            QCOMPARE(shown.first().text, QStringLiteral("The file does not exist."));
            QCOMPARE(shown.first().title, OxPref::instance()->product_name());
        }
    }

    // Unlike in doubleClick(), the task has no file name at all. That is no missing file, so a
    // click on play has to stay silent.
    void noOutputFileNoAlert()
    {
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=none"));
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        card->on_playClicked();
        QVERIFY(OxMessageBox::shown().isEmpty());
    }

    void profileRowHiddenInDownloadOnlyEdition_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<bool>("shown");
        QTest::newRow("download-only") << QStringLiteral("online_download") << false;
        QTest::newRow("default") << QString() << true;
    }
    void profileRowHiddenInDownloadOnlyEdition()
    {
        QFETCH(QString, codename);
        QFETCH(bool, shown);
        // The edition is switched before the card is constructed, so the card already meets the
        // new edition when it sets up its rows.
        if (!codename.isEmpty())
            switchEdition(codename);
        XThumbnailEditor card;
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(label(&card, "profileHeadLabel")->isVisible(), shown);
        QCOMPARE(label(&card, "profileContentLabel")->isVisible(), shown);
        // The file size row is the control: it shows in both editions, so a hidden profile row
        // cannot be put down to a card that is not visible.
        QVERIFY(label(&card, "fileSizeHeadLabel")->isVisible());
    }

    void styleChangesWithSelectionOnly()
    {
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=s"));
        XThumbnailEditor* card = cardOf(task);
        QVERIFY(card);
        auto* title = card->findChild<QFrame*>("titleFrame");
        auto* content = card->findChild<QFrame*>("contentFrame");
        // Sets the four style properties of the card. Title and content use different CSS
        // properties, background and color, so a mix-up between the two frames would be noticed.
        const auto setStyles = [&](const QString& normal, const QString& selected) {
            card->setProperty("titleFrameStyle", "background: " + normal + ";");
            card->setProperty("contentFrameStyle", "color: " + normal + ";");
            card->setProperty("titleFrameSelectedStyle", "background: " + selected + ";");
            card->setProperty("contentFrameSelectedStyle", "color: " + selected + ";");
        };
        // The first paint applies the skin's styles.
        setStyles("red", "blue");
        QCOMPARE(card->property("titleFrameStyle").toString(), QStringLiteral("background: red;"));
        // A repaint of the view is what passes the selection state on to the card, so the test
        // asks for one instead of calling the card.
        m_view->viewport()->update();
        QTRY_COMPARE(title->styleSheet(), QStringLiteral("background: red;"));
        QCOMPARE(content->styleSheet(), QStringLiteral("color: red;"));

        // New values wait for the next change of selection.
        setStyles("green", "yellow");
        m_view->viewport()->update();
        // The test expects that nothing happens, so there is no condition to poll for; the short
        // wait gives the repaint time to run.
        QTest::qWait(50);
        QCOMPARE(title->styleSheet(), QStringLiteral("background: red;"));

        // Selecting brings the yellow sheet and clearing brings the green one, so both values set
        // above were stored although neither was applied at the time.
        m_view->selectRow(0);
        QTRY_COMPARE(title->styleSheet(), QStringLiteral("background: yellow;"));
        QCOMPARE(content->styleSheet(), QStringLiteral("color: yellow;"));
        QVERIFY(card->isSelected());
        m_view->clearSelection();
        QTRY_COMPARE(title->styleSheet(), QStringLiteral("background: green;"));
        QCOMPARE(content->styleSheet(), QStringLiteral("color: green;"));
    }

    void cardsFollowTheirTasksWhenSorted()
    {
        XTask* first = addTask(QStringLiteral("http://www.youtube.com/watch?v=1"));
        XTask* second = addTask(QStringLiteral("http://www.youtube.com/watch?v=2"));
        // The titles run against the order of creation, so sorting by title puts the second task
        // into row 0 and the cards cannot pass by staying with their rows.
        first->setTitle(QStringLiteral("b"));
        second->setTitle(QStringLiteral("a"));
        XThumbnailEditor* a = cardOf(first);
        XThumbnailEditor* b = cardOf(second);
        QVERIFY(a && b && a != b);
        m_proxy->sort(XTaskModel::TitleColumn, Qt::AscendingOrder);
        QCOMPARE(m_proxy->taskAt(0), second);
        m_view->viewport()->update();
        // Each card must still show the title of the task it was opened for: card a belongs to the
        // first task, now titled "b".
        QTRY_COMPARE(label(a, "titleLabel")->text(), QStringLiteral("b"));
        QTRY_COMPARE(label(b, "titleLabel")->text(), QStringLiteral("a"));
        QCOMPARE(a->task(), first);
    }

    void delegateForgetsDeletedCards()
    {
        XTask* task = addTask(QStringLiteral("http://www.youtube.com/watch?v=d"));
        QVERIFY(cardOf(task));
        // One card per open task. The size hint is asked for with an empty option and an invalid
        // index, so it must not depend on either.
        QCOMPARE(m_delegate->editorCount(), 1);
        QCOMPARE(m_delegate->sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(160, 145));
        // The view deletes a closed editor later, from the event loop, so the count reaches 0 only
        // after a while.
        m_view->closePersistentEditor(m_proxy->indexOf(task).siblingAtColumn(XTaskModel::ThumbnailViewColumn));
        QTRY_COMPARE(m_delegate->editorCount(), 0);
    }

    // The panel in its default view opens a card for every row in sight.
    void panelOpensCards()
    {
        // These tasks go into the store before the panel exists, so the panel has to find them
        // when it is built. The one added further down tests the other way, a row that arrives
        // while the panel is open.
        for (int i = 0; i < 2; ++i) {
            XTask* task = XTaskStore::instance()->createTask(QStringLiteral("http://www.youtube.com/watch?v=p%1").arg(i), 0);
            task->setResult(1);
            task->setVisible(true);
        }
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        XThumbnailEditorDelegate* delegate = cardDelegate(panel);
        QVERIFY(delegate);
        XFilterProxyModel* proxy = panel.proxyModel();
        QCOMPARE(proxy->rowCount(), 2);
        QTRY_COMPARE(delegate->editorCount(), 2);
        for (int row = 0; row < proxy->rowCount(); ++row) {
            QVERIFY(delegate->editorFor(qint64(quintptr(proxy->taskAt(row)))));
            QCOMPARE(table->rowHeight(row), 155);
        }

        // The new task becomes visible only after it has been created, and its card must open
        // without any help from the test.
        XTask* added = proxy->addTask(QStringLiteral("http://www.youtube.com/watch?v=new"), 0);
        added->setVisible(true);
        added->setResult(1);
        QTRY_VERIFY(delegate->editorFor(qint64(quintptr(added))));
        QCOMPARE(delegate->editorCount(), proxy->rowCount());

        // A skin change re-creates every card.
        XThumbnailEditor* before = delegate->editorFor(qint64(quintptr(added)));
        // QPointer turns null when the card is deleted. Comparing addresses would not do, because
        // a new card may be given the memory of the old one.
        QPointer<XThumbnailEditor> watch(before);
        emit OxSkinItemModel::instance()->skinChanged(nullptr);
        QTRY_VERIFY(watch.isNull());
        QTRY_COMPARE(delegate->editorCount(), proxy->rowCount());
        QVERIFY(delegate->editorFor(qint64(quintptr(added))));

        // From here on the pointer serves only as a key for the lookup and must not be
        // dereferenced.
        proxy->removeTask(added);
        QTRY_COMPARE(delegate->editorCount(), proxy->rowCount());
        QVERIFY(!delegate->editorFor(qint64(quintptr(added))));
    }

    // In a long list the cards in sight are live: links and progress follow
    // the task, also for a card that scrolled into view.
    void panelCardsInSightAreLive()
    {
        for (int i = 0; i < 50; ++i) {
            XTask* task = XTaskStore::instance()->createTask(QStringLiteral("http://www.youtube.com/watch?v=s%1").arg(i), 0);
            // The number is padded to two digits because titles sort as text: without the zero,
            // "Clip 9" would come after "Clip 49" and be the last row.
            task->setTitle(QStringLiteral("Clip %1").arg(i, 2, 10, QLatin1Char('0')));
            task->setSavePath(m_dir.path());
            task->setVisible(true);
        }
        XDownConvertWidget panel;
        QVERIFY(UiTest::showTable(panel));
        auto* table = panel.findChild<QTableView*>("taskTable");
        XThumbnailEditorDelegate* delegate = cardDelegate(panel);
        table->sortByColumn(XTaskModel::TitleColumn, Qt::AscendingOrder);
        XFilterProxyModel* proxy = panel.proxyModel();
        table->scrollToBottom();
        XTask* last = proxy->taskAt(proxy->rowCount() - 1);
        QCOMPARE(last->title(), QStringLiteral("Clip 49"));
        QTRY_VERIFY(delegate->editorFor(qint64(quintptr(last))));
        // Cards out of sight must be closed again; otherwise a long list would keep one for each
        // of its 50 rows.
        QTRY_VERIFY(!delegate->editorFor(qint64(quintptr(proxy->taskAt(0)))));
        XThumbnailEditor* card = delegate->editorFor(qint64(quintptr(last)));
        QTRY_COMPARE(label(card, "titleLabel")->text(), QStringLiteral("Clip 49"));
        QVERIFY(label(card, "urlContentLabel")->text().contains("<a href='http://www.youtube.com/watch?v=s49'>"));
        QCOMPARE(label(card, "pathContentLabel")->toolTip(), m_dir.path());

        // The card was opened by scrolling, not together with the panel. Two progress values in a
        // row show that it keeps following the task and did not just read it once when it opened.
        last->setStatus(XTask::STATUS_DOWNLOADING);
        last->setProgress(42);
        QTRY_VERIFY(bar(card)->isVisible());
        QTRY_COMPARE(bar(card)->value(), 42);
        last->setProgress(43);
        QTRY_COMPARE(bar(card)->value(), 43);
    }
};

// The cards are widgets, so the generated main() has to create a QApplication before it runs the
// tests; QTEST_MAIN does so when the widgets module is in use.
QTEST_MAIN(TstThumbnailCards)
#include "tst_thumbnailcards.moc"
