/*
 * Turns typed, dropped or chosen text into lists of TaskInput and hands them to the panel, which
 * creates the tasks. Each entry is classified first: downloadInputs keeps supported web pages,
 * convertInputs keeps local video files. The disk check may ask the user and so stop the work
 * midway. dropMimeData and newConvert join these steps, each in its own order.
 */
#include "TaskIntake.h"

#include "EditionFlags.h"
#include "Ox.h"
#include "OxApplication.h"
#include "OxMessageBox.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "VideoSiteRules.h"
#include "XDownConvertWidget.h"
#include "XPref_Task.h"
#include "XPrefUiState.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace TaskIntake {

namespace {

// Free functions have no tr() of their own, so the texts are looked up in the MainWindow
// translation context.
QString trMain(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

void alert(const QString& text, QWidget* parent)
{
    OxMessageBox::alert(boxText(text), OxPref::instance()->product_name(), parent);
}

void alertInvalidFiles(int given, QWidget* parent)
{
    alert(given > 1 ? trMain("Some video files are invalid and cannot be added.")
                    : trMain("Invalid video file. Cannot be added."),
          parent);
}

// The box belongs over the main window, also when a dialog asked.
QWidget* mainWindow()
{
    OxApplication* app = OxApplication::instance();
    QWidget* main = app ? app->mainWindow() : nullptr;
    return main ? main : QApplication::activeWindow();
}

} // namespace

QString boxText(const QString& text)
{
    return text + QStringLiteral("      ");
}

bool checkDiskSpace(const QString& path)
{
    // A negative limit becomes 0 before the unsigned cast; -1 would otherwise turn into a huge
    // limit that no disk could meet.
    const quint64 limit = quint64(qMax(0, XPref_Task::instance()->diskLimitWriteSize()));
    const quint64 free = freeDiskSpaceMB(localFilePath(path));
    // Strictly less: with a limit of 500, 501 free passes silently while exactly 500 asks.
    if (limit < free)
        return true;
    const auto answer = OxMessageBox::question(
        trMain("Not enough space available on disk. Please clear up enough space or select another disk."),
        OxPref::instance()->product_name(), QMessageBox::Yes | QMessageBox::No,
        mainWindow(), QMessageBox::No);
    // The question offers to stop, so Yes yields false and any other answer goes on.
    return answer != QMessageBox::Yes;
}

QString localFilePath(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Tested before the scheme check below, which would reject "file" like any other address.
    if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return pathFromFileUrl(trimmed);
    const QUrl url(trimmed);
    if (!url.scheme().isEmpty() && url.scheme().size() > 1)
        return QString();   // some other address; a single letter is a drive
    return QDir::fromNativeSeparators(trimmed);
}

bool isWebAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isDownloadablePage(const QString& text)
{
    const QString address = text.trimmed();
    return isWebAddress(address) && isSupportedVideoPage(address) && canCaptureInBackground(address);
}

bool isConvertibleFile(const QString& text)
{
    const QString path = localFilePath(text);
    return !path.isEmpty() && isFlvOrMp4File(path);
}

TaskInputList downloadInputs(const QStringList& urls, XDownConvertWidget* panel)
{
    TaskInputList inputs;
    for (const QString& raw : urls) {
        const QString url = raw.trimmed();
        if (!isDownloadablePage(url))
            continue;
        // Without a panel the login check is skipped and the address is kept.
        if (panel && panel->showLoginTipIfNeeded(url))
            continue;
        TaskInput input(url);
        // The check runs for each address, so on a full disk the question can come up repeatedly;
        // inputs gathered before a refusal are still returned.
        if (!checkDiskSpace(input.savePath))
            break;
        inputs.append(input);
    }
    return inputs;
}

TaskInputList convertInputs(const QStringList& files, QWidget* parent)
{
    TaskInputList inputs;
    for (const QString& file : files) {
        TaskInput input(file);
        const QString path = localFilePath(file);
        // A web address has become an empty path by now, which is rejected here too.
        if (!isConvertibleFile(path))
            continue;
        // The conversion reads a plain path; a file URL is only how the
        // file reached us.
        input.url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
        inputs.append(input);
    }
    // Each accepted file adds exactly one input, so a shorter list means some were left out. The
    // plural follows the number given: one bad file among three still gets the plural text.
    if (inputs.size() < files.size())
        alertInvalidFiles(files.size(), parent);
    return inputs;
}

void dropMimeData(const QMimeData* data, QObject* dragSource, XDownConvertWidget* panel, QWidget* parent)
{
    if (!data || !panel)
        return;
    // Qt gives a null source for drags from other programs; those are accepted.
    if (dragSource && dragSource->objectName() == QLatin1String("taskTable"))
        return;
    // File managers offer a URI list and its text together; the list is
    // the exact form, so it wins.
    const QList<QUrl> urls = data->hasUrls() ? data->urls() : QList<QUrl>();
    if (urls.isEmpty()) {
        // The whole text is taken as a single address, not split into lines.
        if (data->hasText())
            panel->createDownloadTask(downloadInputs(QStringList{data->text()}, panel));
        return;
    }
    QStringList texts;
    for (const QUrl& url : urls)
        texts << url.toString();
    // The first entry decides for the whole drop. After a page, local files in the list are
    // skipped silently; after a file, web addresses are reported as invalid.
    if (isDownloadablePage(texts.first())) {
        panel->createDownloadTask(downloadInputs(texts, panel));
        return;
    }
    if (EditionFlags::downloadOnly())
        return;
    // Asked before the files are looked at, so a refusal also spares the user the invalid files
    // message.
    if (!checkDiskSpace(XPref_Task::instance()->savePath()))
        return;
    panel->createConvertTask(convertInputs(texts, parent));
}

void newConvert(XDownConvertWidget* panel, QWidget* parent)
{
    QString start = selectedSavePath();
    if (start.isEmpty())
        start = Ox::videoPath();
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, trMain("Please choose the files for conversion"), start,
        QStringLiteral("All Supported Video Files")
            + QStringLiteral(" (*.flv *.mp4);;Flash Video Format ( *.flv );;MPEG4 HD Video (*.mp4)"));
    if (files.isEmpty())
        return;
    const TaskInputList inputs = convertInputs(files, parent);
    if (!inputs.isEmpty() && checkDiskSpace(XPref_Task::instance()->savePath()) && panel)
        panel->createConvertTask(inputs);
    // Reached even when no task was created, so the next chooser starts in this folder; only a
    // cancelled chooser keeps the old one.
    setSelectedSavePath(QDir::toNativeSeparators(QFileInfo(files.first()).absolutePath()));
}

}
