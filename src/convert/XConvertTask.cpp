#include "XConvertTask.h"

#include "MediaInfoReader.h"
#include "OwnFiles.h"
#include "Ox.h"
#include "OxPopWidget.h"
#include "OxPref.h"
#include "SharedHelpers.h"
#include "XPref_Task.h"
#include "XProfileModel.h"
#include "XTaskStore.h"
#include "ztClip.h"
#include "ztProfile.h"
#include "ztVideoConvertTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QtDebug>
#include <cerrno>
#include <memory>

namespace {

const int ProgressIntervalMs = 500;

// The thumbnail beside a video: its name with ".THM" for the extension.
QString thumbnailOf(const QString& video)
{
    const int dot = video.lastIndexOf(QLatin1Char('.'));
    const int slash = video.lastIndexOf(QLatin1Char('/'));
    return (dot > slash ? video.left(dot) : video) + QStringLiteral(".THM");
}

// Reported once a run of the program: every conversion meets the same
// refusal.
void reportRefusedPriority()
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    OxPopWidget::showText(OxPref::instance()->product_name(),
                          QCoreApplication::translate("XConvertTask",
                                                      "The system does not allow the chosen conversion priority; "
                                                      "conversions run at normal priority."));
}

std::unique_ptr<ztProfile> loadProfile(const QString& id, const QString& folder)
{
    auto profile = std::make_unique<ztProfile>();
    profile->SetID(id.toStdWString().c_str());
    profile->Load(folder.toStdWString().c_str());
    return profile;
}

// Whether anything at all is at the name, a dangling link included.
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The scratch name itself, or the first of name-1, name-2... where neither
// the output nor its thumbnail holds anything: the engine makes the files
// there, never over or through what someone else put at a name.
QString freeScratchName(const QString& scratch)
{
    const int dot = scratch.lastIndexOf(QLatin1Char('.'));
    QString path = scratch;
    for (int n = 1; nameTaken(path) || nameTaken(thumbnailOf(path)); ++n)
        path = scratch.left(dot) + QLatin1Char('-') + QString::number(n) + scratch.mid(dot);
    return path;
}

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// The name, cut so that name + tail fits the file system's limit on a file
// name's bytes; a long page title would otherwise make the move fail.
QString fitName(const QString& name, const QString& tail)
{
    const int room = XTask::MaxFileNameBytes - tail.toUtf8().size();
    QString out = name;
    while (!out.isEmpty() && out.toUtf8().size() > room) {
        const int n = out.size();
        const bool pair = n >= 2 && out.at(n - 1).isLowSurrogate() && out.at(n - 2).isHighSurrogate();
        out.chop(pair ? 2 : 1);
    }
    return out;
}

} // namespace

XConvertTask::XConvertTask()
{
    init();
}

XConvertTask::XConvertTask(const QString& id)
    : XTask(id)
{
    init();
}

void XConvertTask::init()
{
    m_appDir = Ox::programDir();
    m_profilesDir = m_appDir + QStringLiteral("/Profiles");
    m_progressTimer.setInterval(ProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &XConvertTask::convertProgress);
}

void XConvertTask::registerKind()
{
    XTaskStore::registerKind(1, [](const QString& id) -> XTask* { return id.isEmpty() ? new XConvertTask : new XConvertTask(id); });
}

XConvertTask::~XConvertTask()
{
    stop();
    endPreparation();
    delete m_job;
}

QString XConvertTask::sourceFromUrl() const
{
    // A file address becomes its path through QUrl: names may hold "#",
    // "%" or "?", which an address encodes.
    return pathFromFileUrl(m_url);
}

QString XConvertTask::profileIdInUse() const
{
    // A conversion always has a profile: without one of its own it takes
    // the catalogue's current one.
    return m_profileId.isEmpty() ? XProfileModel::instance()->currentProfileId() : m_profileId;
}

unsigned XConvertTask::priorityClassForLevel(int level)
{
    switch (level) {
    case 1: return 0x20;  // normal
    case 2: return 0x80;  // high
    case 3: return 0x100; // real time
    default: return 0x40; // idle
    }
}

XConvertTask::SourceMediaInfo XConvertTask::readMediaInfo(const QString& path)
{
    SourceMediaInfo info;
    MediaInfoReader reader;
    if (reader.Read(path.toStdWString()) == MediaInfoReader::FILEFORMATTYPE_INVALID)
        return info;
    info.opened = true;
    info.quickTime = reader.UsedQuickTimeReader();
    const MediaInfoMap& map = reader.GetInfo();
    auto text = [&](const wchar_t* key, QString* out) {
        const auto it = map.find(key);
        if (it == map.end())
            return false;
        *out = QString::fromStdWString(it->second);
        return true;
    };
    QString v;
    info.hasAudio = true;
    if (text(L"duration", &v))
        info.duration = v.toLongLong(nullptr, 10);
    if (text(L"vwidth", &v))
        info.vwidth = v.toInt();
    if (text(L"vheight", &v))
        info.vheight = v.toInt();
    if (text(L"aspect_ratio", &v))
        info.aspectRatio = v.toDouble(); // QString reads the C locale
    if (text(L"vbitrate", &v))
        info.vbitrate = v.toInt();
    if (text(L"abitrate", &v))
        info.abitrate = v.toInt();
    if (!text(L"hasaudio", &v) || v.isEmpty() || v == QLatin1String("0"))
        info.hasAudio = false;
    return info;
}

int XConvertTask::start()
{
    if (m_status == STATUS_PAUSED) {
        pause();
        return 0;
    }
    if (m_status != STATUS_WAITING && m_status != STATUS_STOPPED)
        return -1000;

    if (m_profileId.isEmpty())
        setProfileId(profileIdInUse());
    setProgress(0);
    m_result = 0;
    setStatus(STATUS_CONVERTING);

    if (m_savePath.isEmpty()) {
        // Without a save folder the engine would write wherever the program
        // happens to run: the conversion fails instead.
        m_result = -994;
        setStatus(STATUS_STOPPED);
        setProgress(0);
        return 0;
    }

    m_sourcePath = sourceFromUrl();
    m_tempOutput = freeScratchName(scratchOutputPath());

    // The source is read as it is: a file the probe cannot open is left to
    // the engine's test runs, never renamed.
    const SourceMediaInfo info = readMediaInfo(m_sourcePath);
    m_totalDurationUs = info.duration;
    setDuration(int(info.duration / 1000 / 1000));

    endPreparation();
    delete m_job;
    m_job = new ztVideoConvertTask;

    std::unique_ptr<ztProfile> profile = loadProfile(profileIdInUse(), m_profilesDir);
    if (!info.hasAudio)
        profile->SetItemValue(L"an", L"true");
    setFileSize(profile->CalcAVOutputFileSize(info.duration, info.vbitrate, info.abitrate, info.hasAudio ? 3 : 2));

    ztVideoConvertTask::SetEngineDir(m_appDir.toStdWString().c_str());
    m_job->SetProfile(profile.get());

    ztClip clip;
    clip.SetPath(m_sourcePath.toStdWString().c_str());
    clip.SetWidth(info.vwidth);
    clip.SetHeight(info.vheight);
    clip.SetAspect(info.aspectRatio);
    // What the probe opened, the engine opens the same way.
    clip.SetInputMode(info.quickTime ? L"qt" : L"");
    m_job->SetInputModeKnown(info.opened);
    m_job->AddClip(clip);

    m_job->SetOutputDir(m_savePath.toStdWString().c_str());
    QDir().mkpath(m_savePath);
    m_job->SetOutputFileName(QFileInfo(m_tempOutput).fileName().toStdWString().c_str());

    // The task hears of the engine's end at once, not at its next poll.
    const int run = ++m_run;
    m_job->SetOnEnded([this, run] {
        QMetaObject::invokeMethod(this, [this, run] {
            if (run == m_run)
                convertProgress();
        }, Qt::QueuedConnection);
    });
    m_progressTimer.start();
    if (info.opened) {
        m_job->PrepareCommandLine(); // no test runs: quick
        startEngine();
    } else {
        ztVideoConvertTask* job = m_job;
        m_preparation = std::thread([this, job, run] {
            job->PrepareCommandLine();
            QMetaObject::invokeMethod(this, [this, run] {
                if (run == m_run)
                    startEngine();
            }, Qt::QueuedConnection);
        });
    }
    return 0;
}

void XConvertTask::startEngine()
{
    if (m_preparation.joinable())
        m_preparation.join(); // it has just posted this call: done
    if (!m_job || m_status == STATUS_STOPPED)
        return;
    // The engine starts with its priority, so that its ffmpeg inherits it;
    // applying it once more tells whether the system allows it.
    m_job->SetPriority(priorityClassForLevel(XPref_Task::instance()->convertPriorLevel()));
    // On this thread: the engine dies with the thread that starts it.
    m_job->StartEngine();
    applyPriority();
}

// Ends the test runs of a start that is given up.
void XConvertTask::endPreparation()
{
    if (!m_preparation.joinable())
        return;
    if (m_job)
        m_job->CancelPreparation();
    m_preparation.join();
}

void XConvertTask::applyPriority()
{
    if (!m_job)
        return;
    errno = 0;
    if (!m_job->SetPriority(priorityClassForLevel(XPref_Task::instance()->convertPriorLevel()))
        && (errno == EACCES || errno == EPERM))
        reportRefusedPriority(); // the engine keeps the normal priority it started with
}

void XConvertTask::convertProgress()
{
    if (!m_job)
        return;
    qint64 percent = 0;
    if (m_totalDurationUs > 0) {
        // Wide enough that no time the engine reports can overflow.
        const __int128 exact = static_cast<__int128>(m_job->GetProcessedTime()) * 100 / m_totalDurationUs;
        percent = exact < 0 ? 0 : exact > 100 ? 100 : static_cast<qint64>(exact);
    }
    if (percent > m_progress)
        setProgress(int(percent));

    const int state = m_job->GetState();
    if (state >= ztVideoConvertTask::JOB_STOPPED)
        endJob(state);
}

void XConvertTask::endJob(int jobState)
{
    m_progressTimer.stop();
    if (jobState == ztVideoConvertTask::JOB_FINISHED) {
        // Finished only when the output is really there and in place.
        const bool produced = !m_tempOutput.isEmpty() && QFileInfo(m_tempOutput).isFile();
        if (produced && placeOutput()) {
            m_result = 1;
            setFileSize(QFileInfo(m_fileName).size());
        } else {
            m_result = -994;
        }
    } else if (jobState == ztVideoConvertTask::JOB_NO_COMMAND || jobState == ztVideoConvertTask::JOB_FAILED) {
        m_result = -994;
    }
    if (m_result == -994 && m_job) {
        // What the engine said, so that a failure of a good source can be
        // explained afterwards.
        const QString why = jobState == ztVideoConvertTask::JOB_FINISHED
            ? QStringLiteral("the engine ended well, but its output is missing or cannot be put in place\n")
            : QString();
        qWarning().noquote() << "XConvertTask: the conversion of" << m_sourcePath << "with profile" << profileIdInUse()
                             << "failed:" << why + QString::fromStdString(m_job->GetFailureReport());
    }
    if (m_result != 1) {
        // Nothing was made: no partial file stays, and none is named.
        // Assigned without notice: listeners read it on the status change.
        discardOutput();
        m_tempOutput.clear();
        m_fileName.clear();
        setFileSize(0);
    }
    // The engine's pipes and threads go with the job, now that it ended.
    delete m_job;
    m_job = nullptr;
    setStatus(STATUS_STOPPED);
    setProgress(0);
}

int XConvertTask::pause()
{
    // While the test runs go on there is no engine to pause yet.
    if (!m_job || m_status == STATUS_STOPPED || m_preparation.joinable())
        return -1;
    if (m_job->GetState() != ztVideoConvertTask::JOB_PAUSED) {
        setStatus(STATUS_PAUSED);
        m_job->Pause();
        // The job may have ended meanwhile: then the task is not left paused.
        if (m_job->GetState() >= ztVideoConvertTask::JOB_STOPPED)
            convertProgress();
    } else {
        m_job->Resume();
        setStatus(STATUS_CONVERTING);
    }
    return -1;
}

int XConvertTask::stop()
{
    if (m_status == STATUS_STOPPED)
        return 0;
    m_progressTimer.stop();
    endPreparation();
    int state = ztVideoConvertTask::JOB_STOPPED_BY_USER;
    if (m_job) {
        m_job->Stop(true);
        state = m_job->GetState();
    }
    if (state == ztVideoConvertTask::JOB_FINISHED || state == ztVideoConvertTask::JOB_FAILED
        || state == ztVideoConvertTask::JOB_NO_COMMAND) {
        // The engine had already ended by itself: report how it ended.
        endJob(state);
        return 0;
    }
    delete m_job;
    m_job = nullptr;
    // A stopped conversion made nothing, so it names no file.
    discardOutput();
    m_tempOutput.clear();
    m_fileName.clear();
    setFileSize(0);
    setStatus(STATUS_STOPPED);
    setProgress(0);
    return 0;
}

void XConvertTask::discardOutput()
{
    if (m_tempOutput.isEmpty())
        return;
    QFile::remove(m_tempOutput);
    QFile::remove(thumbnailOf(m_tempOutput));
}

QString XConvertTask::scratchOutputPath() const
{
    return m_savePath + QLatin1Char('/') + m_id + QLatin1Char('.') + outputExtension();
}

void XConvertTask::removeStrayOutputs()
{
    // A finished conversion moved its output into place before it counted
    // as finished: it has no scratch output, and most of a long list is
    // finished.
    if (m_status == STATUS_CONVERTING || m_status == STATUS_PAUSED || m_savePath.isEmpty() || m_result == 1)
        return;
    removeScratchOutputs();
}

void XConvertTask::removeScratchOutputs()
{
    const QString temp = scratchOutputPath();
    // Looked at before anything is compared or removed: a long list is
    // read back at every start, and strays are rare.
    if (QFileInfo::exists(temp) && !sameFile(temp, m_fileName))
        QFile::remove(temp);
    QFile::remove(thumbnailOf(temp));
    // A test run's output in the job's scratch folder.
    QDir save(m_savePath);
    if (QFileInfo(save.filePath(QStringLiteral("tq_test"))).isDir()) {
        QFile::remove(save.filePath(QStringLiteral("tq_test/")) + QFileInfo(temp).fileName());
        save.rmdir(QStringLiteral("tq_test"));
    }
}

void XConvertTask::restored()
{
    if (m_result != 1) {
        removeStrayOutputs();
        // An unfinished conversion made no file: a name it has from an older
        // or edited task file is someone else's, which a new title or folder
        // must not move.
        m_fileName.clear();
        return;
    }
    if (m_savePath.isEmpty())
        return;
    const QString temp = scratchOutputPath();
    const QFileInfo scratch(temp);
    // A link there is nothing the engine wrote.
    if (!OwnFiles::isPlainFile(temp))
        return; // in place, as nearly always
    if (scratch.size() != m_fileSize) {
        // A restart of the finished conversion, cut short: its partial
        // output goes, the earlier result stays.
        removeScratchOutputs();
        return;
    }
    // Recorded as finished, but killed before the output was moved: it is
    // complete, so it goes where the record says (or to a free name).
    m_tempOutput = temp;
    if (placeOutput()) {
        setFileSize(QFileInfo(m_fileName).size());
    } else {
        m_result = -994;
        setFileName(QString());
        setFileSize(0);
    }
    m_tempOutput.clear();
}

QString XConvertTask::outputTarget(bool withThumbnail)
{
    // The output this task put in place itself, unchanged since: a restart
    // writes over it.
    if (!m_placedPath.isEmpty() && m_placedPath == m_fileName
        && OutputMove::identityOf(m_placedPath) == m_placedVideo) {
        QFile::remove(m_placedPath);
        if (m_placedThumbnail.valid() && OutputMove::identityOf(thumbnailOf(m_placedPath)) == m_placedThumbnail)
            QFile::remove(thumbnailOf(m_placedPath));
        m_placedPath.clear();
        return m_fileName;
    }
    // The stored name while it is free; the result never takes the place of
    // its own source.
    const QString ext = outputExtension();
    if (!m_fileName.isEmpty() && suffixAfterLastDot(m_fileName) == ext && !sameFile(m_fileName, sourceFromUrl())
        && !QFileInfo(m_fileName).exists() && !QFileInfo(m_fileName).isSymLink()
        && !(withThumbnail && QFileInfo::exists(thumbnailOf(m_fileName))))
        return m_fileName;
    return uniqueOutputPath(withThumbnail);
}

void XConvertTask::recordDestination(const QString& path)
{
    m_result = 1;
    // The size tells a read-back that the scratch output is the complete one.
    m_fileSize = QFileInfo(m_tempOutput).size();
    m_fileName.clear();
    setFileName(path);
}

bool XConvertTask::placeOutput()
{
    // The PSP thumbnail goes first: once the video is in place, nothing of
    // the conversion is left to do.
    QString thumbnail = thumbnailOf(m_tempOutput);
    if (!QFileInfo(thumbnail).isFile())
        thumbnail.clear();
    // A name taken between its choice and the move makes the next free one
    // the choice; the bound only ends a folder that keeps refusing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = outputTarget(!thumbnail.isEmpty());
        // Recorded before the move: a crash right after it neither converts
        // again nor leaves a second copy.
        recordDestination(target);
        if (!thumbnail.isEmpty() && thumbnail != thumbnailOf(target)) {
            const OutputMove::Outcome moved = OutputMove::moveWithoutReplacing(thumbnail, thumbnailOf(target));
            if (moved == OutputMove::Taken)
                continue;
            if (moved == OutputMove::Moved) {
                thumbnail = thumbnailOf(target);
            } else {
                QFile::remove(thumbnail);
                thumbnail.clear();
            }
        }
        const OutputMove::Outcome moved = OutputMove::moveWithoutReplacing(m_tempOutput, target);
        if (moved == OutputMove::Taken)
            continue;
        if (moved == OutputMove::Failed) {
            qWarning() << "XConvertTask: cannot move" << m_tempOutput << "to" << target;
            if (!thumbnail.isEmpty())
                QFile::remove(thumbnail);
            return false;
        }
        m_placedPath = target;
        m_placedVideo = OutputMove::identityOf(target);
        m_placedThumbnail = OutputMove::identityOf(thumbnail);
        m_tempOutput.clear();
        return true;
    }
    qWarning() << "XConvertTask: no free name for" << m_tempOutput;
    if (!thumbnail.isEmpty())
        QFile::remove(thumbnail);
    return false;
}

QString XConvertTask::uniqueOutputPath(bool withThumbnail)
{
    if (m_title.isEmpty())
        m_title = QStringLiteral("convert");
    QString name = removeInvalidFileNameChars(m_title);
    if (name.isEmpty())
        name = m_id;
    QDir().mkpath(m_savePath);
    const QString ext = outputExtension();
    const QString source = sourceFromUrl();
    auto candidate = [&](const QString& number) {
        const QString tail = number + QLatin1Char('.') + ext;
        return m_savePath + QLatin1Char('/') + fitName(name, tail) + tail;
    };
    // A dangling symbolic link takes a name as well.
    auto taken = [&](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink() || sameFile(path, source)
            || (withThumbnail && (QFileInfo::exists(thumbnailOf(path)) || QFileInfo(thumbnailOf(path)).isSymLink()));
    };
    QString path = candidate(QString());
    for (int n = 1; taken(path); ++n)
        path = candidate(QLatin1Char('-') + QString::number(n));
    return path;
}

QString XConvertTask::outputExtension() const
{
    // The shipped profiles do not change while the program runs, and a
    // list of thousands of conversions asks this of each one at start.
    static QMutex guard;
    static QHash<QString, QString> known;
    const QMutexLocker lock(&guard);
    const QString key = m_profilesDir + QLatin1Char('\n') + profileIdInUse();
    auto it = known.constFind(key);
    if (it == known.constEnd())
        it = known.insert(key, QString::fromStdWString(loadProfile(profileIdInUse(), m_profilesDir)->GetExtName()));
    return *it;
}
