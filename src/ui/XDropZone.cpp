/*
 * Runs the floating drop window: where it sits, what it shows and what it passes on. A timer calls
 * showImages() every second to step the picture, while updateStatusInfo() is called from outside
 * and turns one set of scheduler figures into the label and the tooltip. The pictures come from
 * the skin's style sheet through properties, so the sheet must be applied before the first picture
 * is chosen. The position is stored on destruction and read back in the constructor;
 * m_placedFromStore then keeps placeClearOf() from moving a zone the user has already placed.
 */
#include "XDropZone.h"

#include "ui_XDropZone.h"

#include "EditionFlags.h"
#include "OxPref.h"
#include "OxSkin.h"
#include "XPrefUiState.h"
#include "XTaskContrl.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace {
// Keeps the zone this far from the screen's edges.
const int EdgeMargin = 30;
}

XDropZone::XDropZone(QWidget* parent, Qt::WindowFlags flags)
    : QFrame(parent, flags)
    , m_ui(new Ui_XDropZone)
{
    m_ui->setupUi(this);
    // These replace the flags given to the constructor. A tool window without a frame has no title
    // bar, so dragging is done in the mouse handlers below.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    resize(40, 40);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_TranslucentBackground);

    // The default screen's full geometry.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->geometry() : QRect();
    const QPoint stored = dropZonePos();
    // A stored place counts only if it lies inside the primary screen with some room left. On a
    // screen 1920 wide, x may run from 1 to 1889; 0 or 1890 sends the zone to the default corner.
    m_placedFromStore = stored.x() > 0 && stored.x() + EdgeMargin < screen.width() && stored.y() > 0
        && stored.y() + EdgeMargin < screen.height();
    if (m_placedFromStore)
        move(stored);
    else
        move(screen.width() - width() - EdgeMargin, EdgeMargin);

    // The skin names the pictures; the first one shows at once.
    if (const OxSkin* skin = OxSkin::current())
        setStyleSheet(skin->styleSheet());
    // Applies the style sheet now and not at first show, so the picture properties are filled when
    // showImages() reads them.
    ensurePolished();
    showImages();

    m_animTimer = new QTimer(this);
    m_animTimer->setInterval(1000);
    connect(m_animTimer, &QTimer::timeout, this, &XDropZone::showImages);
    m_animTimer->start();
}

// Stores the place even if the user never moved the zone, so the next start finds it as a stored
// one.
XDropZone::~XDropZone()
{
    setDropZonePos(pos());
    delete m_ui;
}

// 1023 gives "1023KB/s", 1536 gives "1.5M/s" and 102400 still "100.0M/s"; from 102401 on the text
// is ">100M/s".
QString XDropZone::speedText(int kbPerSecond)
{
    if (kbPerSecond < 1024)
        return QStringLiteral("%1KB/s").arg(kbPerSecond);
    if (kbPerSecond <= 102400)
        return QStringLiteral("%1M/s").arg(kbPerSecond / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1M/s").arg(QStringLiteral(">100"));
}

// Each piece has its arg() calls applied before it is joined to the rest. As arg() fills the
// lowest number left, a piece may begin at %2 or %5.
QString XDropZone::statusText(const TaskStatistics& stats)
{
    const QString speed = speedText(stats.downloadSpeed);
    const QString product = OxPref::instance()->product_name();
    const QString items = tr("item(s)");
    QString text = QStringLiteral("%1\n").arg(product) + tr("Speed:")
        + QStringLiteral("%2, %3 ").arg(speed, QString::number(stats.downloadingNum)) + items + QStringLiteral("\n");
    if (!EditionFlags::downloadOnly())
        text += tr("Converting:") + QStringLiteral("%4 ").arg(stats.convertingNum) + items + QStringLiteral("\n");
    text += tr("Paused:") + QStringLiteral(" %5 ").arg(stats.pausedNum) + items;
    return text;
}

// right() and bottom() of a QRect are the last pixel inside, hence the + 1. In an area of 1920 by
// 1040 at the origin, a 40 by 40 zone gets 1850 for right and 970 for bottom. The corners are
// tried in the order listed and the first that does not touch the window wins.
QPoint XDropZone::firstPosition(const QRect& area, const QSize& zone, const QRect& window, const QRect& list)
{
    const int left = area.left() + EdgeMargin;
    const int right = area.right() + 1 - EdgeMargin - zone.width();
    const int top = area.top() + EdgeMargin;
    const int bottom = area.bottom() + 1 - EdgeMargin - zone.height();
    for (const QPoint& corner : {QPoint(right, top), QPoint(right, bottom), QPoint(left, bottom), QPoint(left, top)}) {
        if (!QRect(corner, zone).intersects(window))
            return corner;
    }
    // The lower right of the list holds no button, and rows scroll away.
    QPoint inList(list.right() + 1 - EdgeMargin - zone.width(), list.bottom() + 1 - EdgeMargin - zone.height());
    // The list may reach past the screen's area, so the place is pulled back until the whole zone
    // is inside.
    inList.setX(qBound(area.left(), inList.x(), area.right() + 1 - zone.width()));
    inList.setY(qBound(area.top(), inList.y(), area.bottom() + 1 - zone.height()));
    return inList;
}

void XDropZone::placeClearOf(const QRect& window, const QRect& list)
{
    if (m_placedFromStore)
        return;
    // Null when the window's centre lies on no screen; the primary one stands in then.
    const QScreen* screen = QGuiApplication::screenAt(window.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(firstPosition(screen->availableGeometry(), size(), window, list));
}

void XDropZone::updateStatusInfo()
{
    const TaskStatistics stats = XTaskContrl::instance()->getStatistics();
    // The text must be set before fitTitle(), which measures it. Without a running download the
    // label is empty.
    m_ui->lblTitle->setText(stats.downloadingNum >= 1 ? speedText(stats.downloadSpeed) : QString());
    fitTitle();
    m_statusInfo = statusText(stats);
    setToolTip(m_statusInfo);
}

// Starts from the zone's own font each time and not from the label's last one, so the text grows
// back once it is shorter.
void XDropZone::fitTitle()
{
    QLabel* title = m_ui->lblTitle;
    QFont font = this->font();
    const int room = m_ui->lblImage->minimumWidth();
    // The smallest size still read as digits; a speed text fits long before.
    const int smallest = 6;
    // QFontInfo gives pixels even for a font set in points, where QFont::pixelSize() would return
    // -1.
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > smallest && QFontMetrics(font).horizontalAdvance(title->text()) > room)
        font.setPixelSize(--pixels);
    title->setFont(font);
}

void XDropZone::showImages()
{
    QString picture;
    if (XTaskContrl::instance()->downloadingNum() < 1) {
        picture = m_defaultImage;
    } else {
        const QString images[] = {m_image0, m_image1, m_image2, m_image3};
        picture = images[m_imageIndex];
        // Runs 0, 1, 2, 3 and back to 0. The index stays put while no download runs, so the next
        // one carries on from there.
        m_imageIndex = (m_imageIndex + 1) % 4;
    }
    const QString sheet = QStringLiteral("XDropZone>QFrame#lblImage{background-image: url(") + picture
        + QStringLiteral(");}");
    // Skips the costly restyling when the picture is the same, as on every tick while nothing
    // downloads.
    if (sheet == m_styleSheet)
        return;
    m_styleSheet = sheet;
    m_ui->lblImage->setStyleSheet(sheet);
}

void XDropZone::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_pressPos = event->pos();
}

void XDropZone::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

// Finds the action by its object name among those added to the zone, the same ones its context
// menu shows; without it the double click does nothing.
void XDropZone::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (QAction* action : actions()) {
        if (action->objectName() == QLatin1String("actionHideOrShowWindow")) {
            action->trigger();
            return;
        }
    }
}

// Keeps the grabbed point under the cursor: pressed at (10, 5) with the cursor now at (500, 300),
// the zone moves to (490, 295).
void XDropZone::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressPos);
}

void XDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // The modal guard disables the zone; a disabled zone takes nothing.
    const QMimeData* data = event->mimeData();
    // Only the kind of data is checked here; what it holds is for the drop target to judge.
    if (isEnabled() && data
        && (data->hasFormat(QStringLiteral("text/plain")) || data->hasFormat(QStringLiteral("text/uri-list"))))
        event->acceptProposedAction();
    else
        event->ignore();
}

void XDropZone::dropEvent(QDropEvent* event)
{
    // The target is a guarded pointer and turns null when its widget is destroyed. The zone itself
    // is refused as a target, as the drop would call this handler again without end.
    if (!m_dropTarget || m_dropTarget == this || !isEnabled()) {
        event->ignore();
        return;
    }
    // Straight to the target's handler: the application would route a sent
    // drop back to the zone, the drag's current target.
    static_cast<QObject*>(m_dropTarget.data())->event(event);
}
