/*
 * Fills a dialog with the properties of one media file and opens its folder or source address on
 * request. exec() has fillInfo() read the file through MediaInfoReader and runs the dialog only
 * when that succeeds. The two open buttons share m_url and m_timer: each stores its target and
 * starts the timer, and startService() opens whatever target was stored last.
 */
#include "XMediaInfo.h"

#include "MediaInfoReader.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "OxWidgetHelper.h"
#include "SharedHelpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A missing key gives an empty string, which the number conversions in fillInfo() turn into 0
// instead of failing.
QString entry(const MediaInfoMap& info, const wchar_t* key)
{
    const auto it = info.find(key);
    return it == info.end() ? QString() : QString::fromStdWString(it->second);
}

// Whole hours, minutes and seconds of a duration in microseconds; fractions
// are dropped.
QString durationText(qint64 microseconds)
{
    // A negative duration counts as zero. For example, 3725000000 microseconds are 3725 seconds
    // and give 01:02:05; from 100 hours on the first field simply grows to three digits.
    const qint64 seconds = qMax<qint64>(0, microseconds / 1000000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

XMediaInfo::XMediaInfo(QWidget* parent, Qt::WindowFlags flags)
    : OxDialog(parent, flags)
{
    ui.setupUi(this);
    widgetHelper()->enableRestoreFrameGeometry(false, false, false);
    // The open waits a moment so that a quick second press opens only the
    // address of the last one.
    m_timer = new QTimer(this);
    // The timer repeats by itself, so startService() has to stop it; a start() while it runs
    // begins the 500 ms again.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &XMediaInfo::startService);
}

XMediaInfo::~XMediaInfo() = default;

int XMediaInfo::exec(const QString& path, const QString& srcUrl)
{
    widgetHelper()->setAllWindowTitle(tr("Properties") + QStringLiteral(" - ") + QFileInfo(path).fileName());

    if (!fillInfo(path, srcUrl)) {
        OxMessageBox::alert(tr("Failed to obtain file information.") + QStringLiteral("      "),
                            OxPref::instance()->product_name(), this, true);
        return 0;
    }

    ui.acceptButtonBox->setFocus(Qt::OtherFocusReason);
    // Shown once so the layouts have their geometry: the label columns of
    // both groups then get the same width.
    OxDialog::show();
    QLayoutItem* basic = ui.gridLayout->itemAtPosition(0, 0);
    QLayoutItem* detailed = ui.gridLayout_2->itemAtPosition(0, 0);
    const int basicWidth = basic ? basic->geometry().width() : 0;
    const int detailedWidth = detailed ? detailed->geometry().width() : 0;
    hide();
    if (basicWidth < detailedWidth)
        ui.gridLayout->setColumnMinimumWidth(0, detailedWidth);
    else if (detailedWidth < basicWidth)
        ui.gridLayout_2->setColumnMinimumWidth(0, basicWidth);

    OxDialog::exec();
    return 0;
}

bool XMediaInfo::fillInfo(const QString& path, const QString& srcUrl)
{
    // All fields are emptied before the read, so a file that fails leaves none of the previous
    // file's values behind.
    const QList<QLineEdit*> edits = findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits)
        edit->clear();
    if (QPushButton* ok = ui.acceptButtonBox->button(QDialogButtonBox::Ok))
        ok->setText(tr("OK"));

    MediaInfoReader reader;
    const int result = reader.Read(path.toStdWString());
    const MediaInfoMap& info = reader.GetInfo();
    // Both conditions must hold: a file recognised as video or audio but without any details also
    // counts as a failure.
    if ((result != MediaInfoReader::FILEFORMATTYPE_VIDEO && result != MediaInfoReader::FILEFORMATTYPE_AUDIO)
        || info.empty())
        return false;

    const QFileInfo file(path);
    ui.leFileName->setText(file.completeBaseName());
    ui.lePath->setText(QDir::toNativeSeparators(file.absolutePath()));
    ui.lePath->setCursorPosition(0);
    ui.leSize->setText(formatFileSize(quint64(file.size())));

    ui.leTime->setText(durationText(entry(info, L"duration").toLongLong()));

    ui.leSource->setText(srcUrl);
    ui.leSource->setCursorPosition(0);

    // Without a width the resolution stays blank, rather than showing a lone x.
    const QString width = entry(info, L"vwidth");
    if (!width.isEmpty())
        ui.leResolution->setText(width + QLatin1Char('x') + entry(info, L"vheight"));

    ui.leFrameRate->setText(QStringLiteral("%1 FPS").arg(entry(info, L"vframerate").toDouble(), 0, 'f', 2));
    ui.leFormate->setText(file.suffix());
    ui.leEncode->setText(entry(info, L"vname"));
    // Whole thousands only: 128500 is shown as 128kbps, and a missing rate as 0kbps.
    ui.leBitrate->setText(QString::number(entry(info, L"bitrate").toLongLong() / 1000) + QStringLiteral("kbps"));
    return true;
}

void XMediaInfo::on_btnOpenForder_clicked(bool)
{
    m_url = QUrl::fromLocalFile(QDir::fromNativeSeparators(ui.lePath->text()));
    m_timer->start();
}

void XMediaInfo::on_btnOpenSource_clicked(bool)
{
    const QString source = ui.leSource->text();
    // A source that exists on disk is opened as a local file; anything else is parsed as an
    // address.
    if (!source.isEmpty() && QFileInfo::exists(source))
        m_url = QUrl::fromLocalFile(source);
    else
        m_url = QUrl(source);
    m_timer->start();
}

void XMediaInfo::startService()
{
    m_timer->stop();
    QDesktopServices::openUrl(m_url);
}
