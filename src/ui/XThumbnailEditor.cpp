/*
 * Shows one task as a card and refreshes it from the filter proxy. setIndex turns a proxy row into
 * a task pointer and queues updateEditor, which finds the task's present row again and reads its
 * columns into the labels, the bar and the overlays. The address, folder and file path read there
 * stay in members for the click handlers to open. Icons and thumbnail are loaded again only when
 * their path differs from the one noted last.
 */
#include "XThumbnailEditor.h"
#include "ui_XThumbnailEditor.h"

#include "EditionFlags.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "VideoSiteRules.h"
#include "XFilterProxyModel.h"
#include "XStatusEditor.h"
#include "XTaskModel.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

namespace {
// Stands in m_srcIconPath until the first update that finds the task's row picks the site icon.
const QString NoIconYet = QStringLiteral("null");
constexpr int DurationOverlayWidth = 40;

QLabel* overlayLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The duration lies on any picture: light text on a dark backing reads on
// all of them. A style sheet of its own, since the skin's would override a
// palette.
void styleDurationOverlay(QLabel* label)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: rgba(0, 0, 0, 180); }"));
}

// The whole picture in the label's place, its aspect kept, sharp on a
// screen of any pixel ratio.
QPixmap fittedPicture(const QPixmap& picture, const QLabel* label)
{
    const qreal ratio = label->devicePixelRatioF();
    // Scaled in device pixels and then tagged with the ratio: on a screen of ratio 2, a label of
    // 120 by 90 gets a picture of at most 240 by 180 pixels, which still covers no more than 120
    // by 90.
    QPixmap fitted
        = picture.scaled(label->contentsRect().size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    return fitted;
}
}

XThumbnailEditor::XThumbnailEditor(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::XThumbnailEditor)
{
    ui->setupUi(this);
    // Made after setupUi, so that the two overlays stack above the form's own widgets; created
    // earlier, they would lie beneath them. Their positions are fixed in the editor's coordinates,
    // outside any layout.
    m_durationLabel = overlayLabel(this, "durationLabel", QRect(30, 116, DurationOverlayWidth, 18));
    m_playLabel = overlayLabel(this, "playLabel", QRect(26, 42, 128, 96));
    styleDurationOverlay(m_durationLabel);
    ui->imageLabel->setAlignment(Qt::AlignCenter);
    ui->progressBar->setValue(0);
    ui->progressBar->hide();
    m_durationLabel->hide();
    if (EditionFlags::downloadOnly()) {
        ui->profileHeadLabel->hide();
        ui->profileContentLabel->hide();
    }
    m_srcIconPath = NoIconYet;
    connect(ui->urlContentLabel, &QLabel::linkActivated, this, &XThumbnailEditor::on_urlClicked);
    connect(ui->pathContentLabel, &QLabel::linkActivated, this, &XThumbnailEditor::on_pathClicked);
}

XThumbnailEditor::~XThumbnailEditor()
{
    // Sent while the form still exists and before the base class destructors run, so a receiver
    // can still drop its pointer to this editor.
    emit editorDeleted(this);
    delete ui;
}

void XThumbnailEditor::setIndex(QAbstractItemModel* model, int row)
{
    auto* proxy = qobject_cast<XFilterProxyModel*>(model);
    if (!proxy)
        return;
    m_proxy = proxy;
    // Keeps the task and not the row, because a sort before the queued update runs could give that
    // row to another task. The QPointer turns null by itself when the task object is destroyed.
    m_task = proxy->taskAt(row);
    // Called from the delegate's paint: changing widgets there would ask
    // for another paint while this one runs.
    QTimer::singleShot(0, this, &XThumbnailEditor::updateEditor);
}

void XThumbnailEditor::setSelected(bool sel)
{
    // Skips setting style sheets again on each repaint, which is costly. The empty sheet is the
    // exception, so that the first call takes effect even when it matches the initial flag.
    if (sel == m_selected && !ui->titleFrame->styleSheet().isEmpty())
        return;
    m_selected = sel;
    ui->titleFrame->setStyleSheet(sel ? m_titleFrameSelectedStyle : m_titleFrameStyle);
    ui->contentFrame->setStyleSheet(sel ? m_contentFrameSelectedStyle : m_contentFrameStyle);
}

void XThumbnailEditor::setElidedLink(QLabel* label, const QString& target)
{
    label->setToolTip(target);
    // Cut to the label's width at this moment; the tooltip keeps the full target. The link's href
    // holds the cut text too, so the click handlers ignore it and open m_url or m_savePath
    // instead.
    const QString shown = label->fontMetrics().elidedText(target, Qt::ElideRight, label->width());
    // The text is rich text: an address must not be able to add markup.
    label->setText(QStringLiteral("<a href='%1'>%1</a>").arg(shown.toHtmlEscaped()));
}

void XThumbnailEditor::updateEditor()
{
    if (!m_proxy)
        return;
    // Looked up afresh at each update, since sorting or filtering may have moved the task. An
    // invalid index has row -1, and the card then keeps what it last showed.
    const int row = m_proxy->indexOf(m_task).row();
    if (row < 0)
        return;
    const auto value = [&](int column, int role = Qt::DisplayRole) {
        return m_proxy->data(m_proxy->index(row, column), role);
    };

    m_url = value(XTaskModel::UrlColumn).toString();
    m_durationLabel->setText(value(XTaskModel::DurationColumn).toString());
    // Wider for a clip of some hours: a duration is never cut.
    m_durationLabel->resize(qMax(DurationOverlayWidth, m_durationLabel->sizeHint().width() + 4),
                            m_durationLabel->height());
    m_durationLabel->show();
    m_filePath = value(XTaskModel::StatusColumn, XTaskModel::FileNameRole).toString();

    if (m_srcIconPath == NoIconYet) {
        m_srcIconPath = siteIconPath(m_url);
        ui->srcIconLabel->setPixmap(QPixmap(m_srcIconPath).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }

    ui->titleLabel->setText(value(XTaskModel::TitleColumn).toString());
    setElidedLink(ui->urlContentLabel, m_url);
    m_savePath = value(XTaskModel::SavePathColumn).toString();
    setElidedLink(ui->pathContentLabel, m_savePath);
    ui->profileContentLabel->setText(value(XTaskModel::ProfileColumn).toString());
    ui->fileSizeContentLabel->setText(value(XTaskModel::FileSizeColumn).toString());

    // The same rule as in the Status column: a string is a state to read, any other type is a
    // progress number. With 37 the bar stands at 37 and the label is hidden; with a text it is the
    // other way round.
    const QVariant status = value(XTaskModel::StatusColumn);
    if (status.type() == QVariant::String) {
        ui->progressBar->hide();
        ui->statusLabel->setText(status.toString());
        ui->statusLabel->show();
    } else {
        ui->statusLabel->hide();
        showTaskProgress(ui->progressBar, status.toInt());
        ui->progressBar->setToolTip(value(XTaskModel::StatusColumn, Qt::ToolTipRole).toString());
        ui->progressBar->show();
    }

    const QString statusIcon = value(XTaskModel::StatusColumn, XTaskModel::StatusIconRole).toString();
    if (statusIcon != m_statusIconPath) {
        m_statusIconPath = statusIcon;
        ui->iconLabel->setPixmap(QPixmap(statusIcon));
    }

    const QString thumbnail = value(XTaskModel::ThumbnailFileColumn).toString();
    if (thumbnail != m_thumbnailPath) {
        // Noted before loading, so a file that cannot be read is not tried again at each update;
        // the previous picture then stays until the path changes.
        m_thumbnailPath = thumbnail;
        const QPixmap picture(thumbnail);
        if (!picture.isNull())
            ui->imageLabel->setPixmap(fittedPicture(picture, ui->imageLabel));
    }

    const QString playIcon = value(XTaskModel::StatusColumn, XTaskModel::PlayIconRole).toString();
    if (playIcon != m_playIconPath) {
        m_playIconPath = playIcon;
        m_playLabel->setPixmap(QPixmap(playIcon));
    }
}

void XThumbnailEditor::on_urlClicked()
{
    // fromUserInput also copes with an address that lacks its scheme, which the plain QUrl
    // constructor would take for a relative path.
    QDesktopServices::openUrl(QUrl::fromUserInput(m_url));
}

void XThumbnailEditor::on_pathClicked()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_savePath));
}

void XThumbnailEditor::on_playClicked()
{
    // Empty until an update has read a file name from the model; the double click then does
    // nothing, and the message below is kept for a named file that is not on disk.
    if (m_filePath.isEmpty())
        return;
    if (QFileInfo::exists(m_filePath))
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_filePath));
    else
        OxMessageBox::alert(tr("The file does not exist."), OxPref::instance()->product_name(), this);
}

void XThumbnailEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The label may sit inside nested frames, while the event position is relative to the editor,
    // so its corner is mapped first. Double clicks on the overlays arrive here as well, because a
    // plain label passes mouse events on to its parent.
    const QRect image(ui->imageLabel->mapTo(this, QPoint(0, 0)), ui->imageLabel->size());
    if (image.contains(event->pos()))
        on_playClicked();
}

void XThumbnailEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Resets only the texts the form itself defines; the two overlays are made in code and keep
    // theirs.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
