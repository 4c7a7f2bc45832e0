#include "XTask.h"

#include "SharedHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Counts the tasks made in this run; restored tasks keep their ids.
int g_taskCounter = 0;

void registerTaskTypes()
{
    static const bool done = [] {
        qRegisterMetaType<XTask*>("XTask*");
        qRegisterMetaType<XTask::TASK_STATUS>("XTask::TASK_STATUS");
        qRegisterMetaType<XTask::DATA_CHANGED>("XTask::DATA_CHANGED");
        return true;
    }();
    Q_UNUSED(done);
}

// The longest start of text whose UTF-8 form fits in maxBytes, never
// splitting a surrogate pair.
QString fitUtf8(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int len = pair ? 2 : 1;
        const int charBytes = QStringView(text).mid(i, len).toUtf8().size();
        if (bytes + charBytes > maxBytes)
            break;
        bytes += charBytes;
        i += len;
    }
    return text.left(i);
}

bool fileAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A download's partial file holds the name it will take when whole.
bool pathTaken(const QString& path)
{
    return fileAt(path) || fileAt(path + QStringLiteral(".part"));
}

// Control characters (NUL, terminal escapes) never reach a file name.
QString withoutControlChars(QString text)
{
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]"));
    text.remove(control);
    return text;
}
}

XTask::XTask()
    : m_id(makeId(QDateTime::currentSecsSinceEpoch(), ++g_taskCounter, QUuid::createUuid()))
{
    registerTaskTypes();
}

XTask::XTask(const QString& id)
    : m_id(id)
{
    registerTaskTypes();
}

XTask::~XTask() = default;

QString XTask::makeId(qint64 unixSeconds, int counter, const QUuid& uuid)
{
    return QStringLiteral("%1_%2_%3")
        .arg(unixSeconds)
        .arg(counter, 5, 10, QLatin1Char('0'))
        .arg(uuid.toString());
}

void XTask::deleteFiles() {}
int XTask::start() { return 0; }
int XTask::pause() { return 0; }
int XTask::stop() { return 0; }

QString XTask::makeFilePath(const QString& ext) const
{
    const QString folder = m_tempSavePath.isEmpty() ? m_savePath : m_tempSavePath;
    if (folder.isEmpty() || m_title.isEmpty() || ext.isEmpty())
        return QString();
    if (!QDir().mkpath(folder))
        return QString();

    QString base = withoutControlChars(removeInvalidFileNameChars(m_title));
    if (base.isEmpty())
        base = removeInvalidFileNameChars(m_id);
    // Room is kept for the ".part" a download writes to until it is whole.
    const int extBytes = ext.toUtf8().size() + 1 + 5;
    // A long page title is cut so the name, with its "-n" and extension,
    // still fits the file system's limit.
    auto candidate = [&](const QString& suffix) {
        const QString fitted = fitUtf8(base, MaxFileNameBytes - extBytes - suffix.toUtf8().size());
        return folder + QLatin1Char('/') + fitted + suffix + QLatin1Char('.') + ext;
    };
    QString path = candidate(QString());
    for (qint64 n = 1; pathTaken(path); ++n)
        path = candidate(QLatin1Char('-') + QString::number(n));
    return path;
}

void XTask::renameFile() { relocateFile(); }
void XTask::moveFile() { relocateFile(); }

void XTask::relocateFile()
{
    if (m_fileName.isEmpty())
        return;
    if (isWritingFile()) {
        m_relocatePending = true;
        return;
    }
    m_relocatePending = false;
    // The extension comes from the file's own name, never from a dotted
    // folder above it.
    const QString ext = suffixAfterLastDot(QFileInfo(m_fileName).fileName());
    if (ext.isEmpty())
        return;
    const QString newPath = makeFilePath(ext);
    if (newPath.isEmpty())
        return;
    // QFile::rename copies across file systems and removes the old file only
    // once the copy is whole; a refusal leaves the file where it was.
    if (fileAt(m_fileName)) {
        // Another's file under the task's name: neither it nor the name moves.
        if (!ownsOutputFile() || !QFile::rename(m_fileName, newPath))
            return;
    }
    if (newPath != m_fileName) {
        const QString oldPath = m_fileName;
        m_fileName = newPath;
        fileNameMoved(oldPath, newPath);
        emit dataChanged(this, DATA_FILE_NAME);
    }
}

void XTask::fileNameMoved(const QString&, const QString&) {}

void XTask::fileWritingFinished()
{
    if (m_relocatePending)
        relocateFile();
}

void XTask::setAssociateId(const QString& value) { assign(m_associateId, value, DATA_ASSOCIATE_ID); }

void XTask::setSrcUrl(const QString& value) { m_srcUrl = value; }

void XTask::setUrl(const QString& value)
{
    // The first address wins.
    if (m_url.isEmpty())
        assign(m_url, value, DATA_URL);
}

void XTask::retargetUrl(const QString& value)
{
    if (!value.isEmpty())
        assign(m_url, value, DATA_URL);
}

void XTask::setTitle(const QString& value)
{
    if (assign(m_title, value, DATA_TITLE))
        renameFile();
}

void XTask::setSavePath(const QString& value)
{
    if (!value.isEmpty() && assign(m_savePath, value, DATA_SAVE_PATH))
        moveFile();
}

void XTask::setTempSavePath(const QString& value)
{
    if (assign(m_tempSavePath, value, DATA_TEMP_SAVE_PATH))
        moveFile();
}

void XTask::setProfileId(const QString& value) { assign(m_profileId, value, DATA_PROFILE_ID); }
void XTask::setFileName(const QString& value) { assign(m_fileName, value, DATA_FILE_NAME); }
void XTask::setThumbFileName(const QString& value) { assign(m_thumbFileName, value, DATA_THUMB_FILE_NAME); }
void XTask::setDuration(int value) { assign(m_duration, value, DATA_DURATION); }
void XTask::setFileSize(qint64 value) { assign(m_fileSize, value, DATA_FILE_SIZE); }
void XTask::setProgress(int value) { assign(m_progress, value, DATA_PROGRESS); }
void XTask::setResult(int value) { assign(m_result, value, DATA_RESULT); }

void XTask::setStatus(TASK_STATUS value)
{
    if (m_status == value)
        return;
    const TASK_STATUS old = m_status;
    m_status = value;
    emit statusChanged(this, old, value);
    emit dataChanged(this, DATA_STATUS);
}

void XTask::setVisible(bool value) { assign(m_visible, value, DATA_VISIBLE); }
