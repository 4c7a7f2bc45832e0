/*
 * Runs one conversion job: it turns clips and a profile into an engine command line, starts the
 * engine as a child process and clears up behind it. Output folder, name, profile and clips have
 * to be set first; PrepareCommandLine then tries out input modes with short trial runs and builds
 * the command, and StartEngine launches it. OnEngineExit settles the final state, drops the output
 * of a failed or user-stopped run and calls m_onEnded. Callers and the exit handler share the
 * atomic m_state, changed by compare-and-swap where they can meet. For two formats a second engine
 * run makes a thumbnail on its own thread, guarded by m_thumbMutex.
 */
#include "ztVideoConvertTask.h"

#include "OxRedirect.h"
#include "ztClip.h"
#include "ztProfile.h"
#include "ztReDirect.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <thread>

// Appended directly to the engine folder, which therefore has to end in a separator.
const wchar_t* const ztVideoConvertTask::EngineProgramName = L"trx";

namespace {

// A function-local static is built on first use, thread-safely, so the lock works even when
// another static object's constructor asks for the engine folder.
std::mutex& engineDirMutex()
{
    static std::mutex m;
    return m;
}

ztTString& engineDirValue()
{
    static ztTString dir;
    return dir;
}

bool oneOfNoCase(const ztTString& text, std::initializer_list<const wchar_t*> values)
{
    for (const wchar_t* v : values)
        if (text.EqualsNoCase(v))
            return true;
    return false;
}

// Counts decimal digits by repeated division: 120 gives 3. Zero and negative numbers give 0, as
// the loop is never entered.
int digitsOf(long long n)
{
    int digits = 0;
    while (n > 0) {
        ++digits;
        n /= 10;
    }
    return digits;
}

// One VBR quality step: the profile's key and the -aq value for each audio encoder, kept as text
// because it is pasted into the command line unchanged.
struct QualityRow {
    const wchar_t* key;
    const wchar_t* mp3;
    const wchar_t* vorbis;
    const wchar_t* faac;
};

const QualityRow QualityTable[] = {
    {L"0", L"0", L"0.1", L"10"},  {L"1", L"1", L"0.2", L"50"},  {L"2", L"2", L"0.3", L"100"},
    {L"3", L"3", L"0.4", L"150"}, {L"4", L"4", L"0.5", L"200"}, {L"5", L"5", L"0.6", L"300"},
    {L"6", L"6", L"0.7", L"350"}, {L"7", L"7", L"0.8", L"400"}, {L"8", L"8", L"0.9", L"450"},
    {L"9", L"9", L"0.99", L"500"},
};

// The engine's volume scale has 256 as unchanged loudness, so each value is the percentage of 256:
// 150% gives 384. A setting that is not listed here adds no -vol option.
const std::pair<const wchar_t*, const wchar_t*> VolumeTable[] = {
    {L"25%", L"64"},   {L"50%", L"128"},  {L"75%", L"192"},  {L"100%", L"256"},
    {L"125%", L"320"}, {L"150%", L"384"}, {L"175%", L"448"}, {L"200%", L"512"},
};

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The test folders the program made: removed by whichever job leaves one
// empty, never one that was there before.
class MadeTestDirs
{
public:
    void add(const ztTString& dir)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dirs.insert(ztToUtf8(dir));
    }
    bool contains(const ztTString& dir)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dirs.count(ztToUtf8(dir)) != 0;
    }
    // rmdir refuses a folder that still holds something, so another job's files keep it alive and
    // it stays registered for a later attempt. The lock is held across rmdir and erase, so
    // contains() cannot report a folder that has just been removed.
    void removeIfEmpty(const ztTString& dir)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string path = ztToUtf8(dir);
        if (m_dirs.count(path) && ::rmdir(path.c_str()) == 0)
            m_dirs.erase(path);
    }

private:
    std::mutex m_mutex;
    std::set<std::string> m_dirs;
};

MadeTestDirs& madeTestDirs()
{
    static MadeTestDirs dirs;
    return dirs;
}

// A test folder in dir that the program made: tq_test, or tq_test-1 and
// on when that name holds anything else (a link, the user's own folder),
// so a test run never writes into a folder that is not ours. Empty when
// none can be made.
ztTString ownTestDir(const ztTString& dir)
{
    // With create false this only composes the name; the folder is made below, where the result of
    // mkdir shows whether it is ours.
    const ztTString first = ztMakeTestDir(dir.c_str(), false);
    for (int n = 0; n < 100; ++n) {
        const ztTString candidate = n ? ztTString(first + ztFormat(L"-%d", n)) : first;
        const std::string path = ztToUtf8(candidate);
        // mkdir either makes the folder or fails because the name is taken, in one step, so there
        // is no gap between a check and the creation. Mode 0700 keeps other users out.
        if (::mkdir(path.c_str(), 0700) == 0) {
            madeTestDirs().add(candidate);
            return candidate;
        }
        struct stat st;
        // errno is tested first, before the calls behind it can change it. A registered name is
        // still checked with lstat, which does not follow links: a link put in the folder's place
        // is turned down and the next number is tried.
        if (errno == EEXIST && madeTestDirs().contains(candidate) && ::lstat(path.c_str(), &st) == 0
            && S_ISDIR(st.st_mode))
            return candidate;
    }
    return ztTString();
}

// The frames of a numbered image sequence (folder/base_%0Nd.ext) found on
// disk: names of the folder made of the pattern's text around a number.
// Empty for a path that is no such pattern.
std::set<std::string> framesOf(const ztTString& pattern)
{
    std::set<std::string> frames;
    const std::string path = ztToUtf8(pattern);
    const size_t slash = path.rfind('/');
    // The last "%0" counts, and it has to lie in the file name: a percent sign in a folder name
    // does not make a pattern.
    const size_t percent = path.rfind("%0");
    if (percent == std::string::npos || (slash != std::string::npos && percent < slash))
        return frames;
    size_t d = percent + 2;
    while (d < path.size() && path[d] >= '0' && path[d] <= '9')
        ++d;
    if (d >= path.size() || path[d] != 'd')
        return frames;
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string prefix = path.substr(nameStart, percent - nameStart);
    const std::string suffix = path.substr(d + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return frames;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The name has to be longer than prefix and suffix together. That leaves at least one
        // character for the number and keeps the subtraction in the suffix comparison from
        // wrapping below zero.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // For clip_%03d.jpg the name clip_012.jpg leaves 012 and counts as a frame, while
        // clip_a12.jpg does not. The width is not compared, so clip_1234.jpg counts too, as a
        // printf width is only a minimum.
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            frames.insert(folder + '/' + name);
    }
    ::closedir(dir);
    return frames;
}

} // namespace

ztVideoConvertTask::ztVideoConvertTask() = default;

ztVideoConvertTask::~ztVideoConvertTask()
{
    // The runner is stopped and detached while the members its exit handling uses still exist. The
    // thumbnail thread, which reads m_outputPath and m_thumbCancel through this, is joined next.
    if (m_runner) {
        m_runner->Stop(OxRedirect::StopDestroyed);
        m_runner->SetOwner(nullptr);
        delete m_runner;
    }
    FinishThumbnail(m_state == JOB_FINISHED);
    delete m_profile;
}

void ztVideoConvertTask::SetEngineDir(const wchar_t* dir)
{
    std::lock_guard<std::mutex> lock(engineDirMutex());
    engineDirValue() = ztNormalizeDir(dir);
}

// Returns a copy made under the lock, so a caller can go on using it while another thread sets a
// new folder.
ztTString ztVideoConvertTask::GetEngineDir()
{
    std::lock_guard<std::mutex> lock(engineDirMutex());
    return engineDirValue();
}

// The folder /opt/engine/ gives "/opt/engine/trx" in quotes, so blanks in the folder do not split
// the program name. An empty folder leaves the bare name; the trial and thumbnail runs check for
// that beforehand.
ztTString ztVideoConvertTask::EngineCommand()
{
    return ztQuoteArg(GetEngineDir() + EngineProgramName);
}

void ztVideoConvertTask::SetOutputDir(const wchar_t* dir)
{
    m_outputDir = ztNormalizeDir(dir);
}

void ztVideoConvertTask::SetOutputFileName(const wchar_t* name)
{
    m_outputName = ztTString(name);
}

// The task works on its own copy, so the caller keeps ownership of the given profile and later
// changes to it do not reach this job. Null leaves the current profile in place. The option text
// is read once here and reused by every command built afterwards.
void ztVideoConvertTask::SetProfile(const ztProfile* profile)
{
    if (!profile)
        return;
    if (!m_profile)
        m_profile = new ztProfile;
    m_profile->CopyFrom(*profile);
    m_profileTrxString = ztTString(m_profile->GetTrxString(true));
}

void ztVideoConvertTask::AddClip(const ztClip& clip)
{
    m_clips.push_back(clip);
}

// Moves the state only if it still is from, and tells whether it did. Pause, Resume and Stop rely
// on this to leave a job alone that has ended in the meantime.
bool ztVideoConvertTask::ChangeState(int from, int next)
{
    int expected = from;
    return m_state.compare_exchange_strong(expected, next);
}

void ztVideoConvertTask::Start()
{
    if (PrepareCommandLine())
        StartEngine();
}

// Can block for some time: each trial run may take 2 seconds, and a clip may need two of them.
// False without clips or a profile, and then the state stays as it was.
bool ztVideoConvertTask::PrepareCommandLine()
{
    if (m_clips.empty() || !m_profile)
        return false;
    // A runner left from an earlier run is ended before anything is changed, so its exit cannot be
    // taken for the end of the new run. StartEngine also refuses to work while m_runner is set.
    if (m_runner) {
        m_runner->Stop(OxRedirect::StopDestroyed);
        m_runner->SetOwner(nullptr);
        delete m_runner;
        m_runner = nullptr;
    }
    m_state = JOB_RUNNING;
    m_commandLine = BuildCommandLine();
    // Worked out after the command line and by the same rules, so it names the file the engine was
    // told to write. Thumbnail and clean-up both depend on this path.
    m_outputPath = GetOutputFileName(false);
    return true;
}

void ztVideoConvertTask::StartEngine()
{
    if (m_state != JOB_RUNNING || m_runner)
        return;
    // A cancel during the trial runs ends up here: the engine is not started, but m_onEnded is
    // still called, so whoever waits for the job hears of its end.
    if (m_commandLine.empty() || m_cancel) {
        m_state = JOB_NO_COMMAND;
        if (m_onEnded)
            m_onEnded();
        return;
    }
    // Frames of an image sequence that lie there already are not this run's.
    m_framesBefore = framesOf(m_outputPath);
    // Owner and priority are set before Run, so both are in place when the child process starts.
    m_runner = new ztReDirect;
    m_runner->SetOwner(this);
    if (m_priorityClass)
        m_runner->SetPriority(m_priorityClass); // kept for the start
    Run();
}

void ztVideoConvertTask::Run()
{
    const ztTString format(m_profile->GetFormat());
    const bool thumbnail = oneOfNoCase(format, {L"psp", L"pspext"});
    // The exit handler waits for the thumbnail thread, so it must see the
    // thread in place: it runs only after this lock is given back.
    std::lock_guard<std::mutex> lock(m_thumbMutex);
    // Cleared so that m_startError holds a reason from this start and not a leftover from an
    // earlier call; GetFailureReport leaves the reason out when it is 0.
    errno = 0;
    if (!m_runner->Start(m_commandLine.c_str(), false)) {
        m_startError = errno;
        m_state = JOB_FAILED;
        if (m_onEnded)
            m_onEnded();
        return;
    }
    // A final state set by the exit watcher in the meantime stays.
    ChangeState(JOB_RUNNING, JOB_RUNNING);
    if (thumbnail) {
        const ztTString source = m_clips.front().GetPath();
        // Clip times are in microseconds. The picture is taken 3 seconds behind the clip's start:
        // a start of 2500000 gives 5.5.
        const double seconds = double(m_clips.front().GetStart()) / 1e6 + 3.0;
        m_thumbThread = std::thread([this, source, seconds] {
            ztMakeThumbnail(source.c_str(), m_outputPath.c_str(), seconds, &m_thumbCancel);
        });
    }
}

ztTString ztVideoConvertTask::ThumbnailPath() const
{
    return m_outputPath.empty() ? ztTString() : ztTString(ztStripExt(m_outputPath) + L".THM");
}

// Waits for the thumbnail thread, and without keep cancels it first and deletes its file. The lock
// may be held during join because the thread does not take it. After the join the thread is no
// longer joinable, so a second call, such as the destructor's after OnEngineExit, does nothing.
void ztVideoConvertTask::FinishThumbnail(bool keep)
{
    std::lock_guard<std::mutex> lock(m_thumbMutex);
    if (!m_thumbThread.joinable())
        return;
    if (!keep)
        m_thumbCancel = true;
    m_thumbThread.join();
    if (!keep)
        ztRemoveFile(ThumbnailPath());
}

void ztVideoConvertTask::Pause()
{
    if (m_runner && ChangeState(JOB_RUNNING, JOB_PAUSED))
        m_runner->Suspend();
}

void ztVideoConvertTask::Resume()
{
    if (m_runner && ChangeState(JOB_PAUSED, JOB_RUNNING))
        m_runner->Resume();
}

void ztVideoConvertTask::Stop(bool byUser)
{
    if (!m_runner)
        return;
    const int next = byUser ? JOB_STOPPED_BY_USER : JOB_STOPPED;
    // The state changes before the engine is ended, because OnEngineExit reads it to tell a
    // requested stop from a failure. Both starting states are tried, as a paused job can be
    // stopped too.
    if (ChangeState(JOB_RUNNING, next) || ChangeState(JOB_PAUSED, next))
        m_runner->Stop(byUser ? OxRedirect::StopByUser : OxRedirect::StopOther);
    else
        m_runner->Stop(OxRedirect::StopOther); // already ended: wait for its threads only
}

// The value is remembered even without a runner, and StartEngine hands it to the next one. The
// result is true only when a present runner accepted it.
bool ztVideoConvertTask::SetPriority(unsigned priorityClass)
{
    m_priorityClass = priorityClass;
    return m_runner && m_runner->SetPriority(priorityClass);
}

int64_t ztVideoConvertTask::GetProcessedTime() const
{
    return m_runner ? m_runner->GetProcessedTime() : 0;
}

int ztVideoConvertTask::GetEnginePid() const
{
    return m_runner ? int(m_runner->ChildPid()) : -1;
}

// Sum of the clip durations in microseconds. One clip with a negative duration makes the whole
// result 0 instead of a sum that is too short.
int64_t ztVideoConvertTask::GetTotalDuration() const
{
    int64_t total = 0;
    for (const ztClip& clip : m_clips) {
        const int64_t d = clip.GetDuration();
        if (d < 0)
            return 0;
        total += d;
    }
    return total;
}

void ztVideoConvertTask::OnEngineExit(int exitCode)
{
    // Stored before the final state is set, so a reader that sees JOB_FAILED finds the matching
    // code.
    m_exitCode = exitCode;
    int state = m_state;
    const bool stopped = state == JOB_STOPPED || state == JOB_STOPPED_BY_USER;
    // A stop by the program keeps the partial output, a stop by the user does not. Without a stop,
    // only exit code 0 keeps it.
    const bool keep = state == JOB_STOPPED || (!stopped && exitCode == 0);
    // The output of a run that did not finish goes, and the thumbnail is
    // complete or gone, before the state says that the job has ended.
    FinishThumbnail(keep);
    if (!keep)
        RemoveOutput();
    // When the exchange fails it writes the current state into the local variable, so the second
    // test sees a user stop that came after the state was first read. The clean-up skipped above,
    // because the exit code was 0, is then made up for.
    if (!stopped && !m_state.compare_exchange_strong(state, exitCode == 0 ? JOB_FINISHED : JOB_FAILED) &&
        state == JOB_STOPPED_BY_USER) {
        // stopped by the user meanwhile
        RemoveOutput();
        ztRemoveFile(ThumbnailPath());
    }
    if (m_onEnded)
        m_onEnded();
}

// An image sequence loses only the frames this run added; those listed in m_framesBefore stay.
// When no frames match, the path is treated as a single file.
void ztVideoConvertTask::RemoveOutput()
{
    const std::set<std::string> frames = framesOf(m_outputPath);
    if (frames.empty()) {
        ztRemoveFile(m_outputPath);
        return;
    }
    for (const std::string& frame : frames)
        if (!m_framesBefore.count(frame))
            ::unlink(frame.c_str());
}

std::string ztVideoConvertTask::GetFailureReport() const
{
    std::string report;
    const int state = m_state;
    if (state == JOB_NO_COMMAND) {
        report = "no command line";
    } else if (!m_runner || m_runner->ChildPid() <= 0) {
        report = "the engine could not be started";
        if (m_startError)
            report += std::string(": ") + std::strerror(m_startError);
    } else {
        const int code = m_exitCode;
        report = "the engine exited with code " + std::to_string(code);
        // Codes above 128 follow the shell convention of 128 plus the signal number: 139 is
        // reported as signal 11. The test covers signals 1 to 64.
        if (code > 128 && code < 128 + 65)
            report += " (signal " + std::to_string(code - 128) + ")";
    }
    report += "\ncommand line: " + ztToUtf8(m_commandLine);
    if (m_runner) {
        const std::string tail = m_runner->GetErrorTail();
        if (!tail.empty())
            report += "\nengine said:\n" + tail;
    }
    return report;
}

// A missing item and an empty one both give empty text; HasProfileItem tells them apart.
ztTString ztVideoConvertTask::ProfileItem(const wchar_t* key) const
{
    if (!m_profile)
        return ztTString();
    const ztProfileItem* item = m_profile->GetProfileItem(key);
    return item ? ztTString(item->GetValue()) : ztTString();
}

bool ztVideoConvertTask::HasProfileItem(const wchar_t* key) const
{
    return m_profile && m_profile->GetProfileItem(key) != nullptr;
}

int ztVideoConvertTask::ProfileType() const
{
    return m_profile ? static_cast<int>(m_profile->GetType()) : 0;
}

// Looks at the disk, so for an image sequence the answer changes once frames exist under the name.
// Callers that need the same path twice have to ask before the engine has written anything.
ztTString ztVideoConvertTask::GetOutputFileName(bool testRun)
{
    if (!m_profile)
        return ztTString();
    ztTString folder = m_outputDir;
    if (testRun) {
        folder = ownTestDir(m_outputDir);
        if (folder.empty())
            return ztTString();
        folder += L"/";
    }
    const ztTString pcodec = ProfileItem(L"pcodec");
    // Without a picture codec, or with GIF, the output is one file and the name is used as given.
    if (!HasProfileItem(L"pcodec") || pcodec.EqualsNoCase(L"GIF"))
        return folder + m_outputName;

    // A numbered image sequence: the engine takes a printf-style pattern.
    double seconds = double(m_profile->GetDuration()) / 1e6;
    // Without a usable length in the profile, the clips' own total decides how many pictures to
    // expect.
    if (!(seconds > 0.001))
        seconds = double(GetTotalDuration()) / 1e6;
    double interval = ztToDouble(ProfileItem(L"pi"));
    if (interval < 0.1)
        interval = 0.1;
    // 60 seconds at one picture every 0.5 seconds give 120 pictures, so 3 digits and a name like
    // holiday_%03d.jpg. The interval's lower limit of 0.1 also keeps this from dividing by zero.
    const long long count = static_cast<long long>(seconds / interval);
    const int digits = digitsOf(count);
    const ztTString base = ztStripExt(m_outputName);
    ztTString ext(m_profile->GetExtName());
    if (ext.empty())
        ext = ztGetFileExt(m_outputName);
    // A base whose frame names hold nothing yet (no file, no link): the
    // engine writes every frame by its name and would follow a link there.
    auto pattern = [&](int k) {
        // If holiday_001.jpg exists, the next candidate is holiday(1)_%03d.jpg, so a new sequence
        // does not mix with an old one.
        const ztTString numbered = k ? ztTString(base + ztFormat(L"(%d)", k)) : base;
        return ztTString(folder + numbered + ztFormat(L"_%%0%dd.", digits) + ext);
    };
    int k = 0;
    while (k < 20 && !framesOf(pattern(k)).empty())
        ++k;
    return pattern(k);
}

// Options are joined as text, each with its own leading blank. VBR applies to three encoders only,
// and the same quality key gives each a different number: key 5 is 5 for mp3, 0.6 for vorbis and
// 300 for libfaac.
ztTString ztVideoConvertTask::GetAudioOptions() const
{
    ztTString out;
    const ztTString vol = ProfileItem(L"vol");
    for (const auto& row : VolumeTable)
        if (vol.EqualsNoCase(row.first)) {
            out += L" -vol ";
            out += row.second;
            break;
        }
    if (ProfileItem(L"2-pass").EqualsNoCase(L"True"))
        out += L" ";

    const ztTString acodec = ProfileItem(L"acodec");
    if (oneOfNoCase(acodec, {L"mp3", L"vorbis", L"libfaac"})) {
        if (ProfileItem(L"cbrorvbr").EqualsNoCase(L"VBR")) {
            out += L" -flags 2 ";
            out += L" -aq ";
            const ztTString quality = ProfileItem(L"vbrquality");
            for (const QualityRow& row : QualityTable)
                if (quality == row.key) {
                    out += acodec.EqualsNoCase(L"mp3") ? row.mp3 : acodec.EqualsNoCase(L"vorbis") ? row.vorbis : row.faac;
                    break;
                }
        }
    } else if (acodec.EqualsNoCase(L"wmalsl")) {
        out += L" -ab ";
        out += L" 128k ";
    }
    return out;
}

// Puts the output file last, behind all the options that apply to it. With testRun the path lies
// in the test folder and the -threads option is left out.
ztTString ztVideoConvertTask::GetOutputOptions(bool testRun, int /*clipIndex*/)
{
    if (!m_profile)
        return ztTString();
    ztTString out = L" " + m_profileTrxString;
    const int type = ProfileType();
    // Effects and splitting contribute nothing in this program.
    if (type == 3) {
        double pi = ztToDouble(ProfileItem(L"pi"));
        if (pi < 0.01)
            pi = 0.01;
        // One picture every pi seconds is written as a fraction: pi 0.5 gives -r 1.0/0.5000 and
        // -bt 100.00K. The lower limit of 0.01 keeps the divisor above zero.
        out += ztFormat(L" -r 1.0/%.4f -bt %.2fK", pi, 200.0 * pi);
    } else {
        const ztTString format(m_profile->GetFormat());
        if (oneOfNoCase(format, {L"xwmv", L"rmvb"}))
            out += L" -pix_fmt yuv420p";
        const ztTString ext(m_profile->GetExtName());
        // The container is named only when the file extension does not already say it; vob is
        // named even then. The engine knows qt as mov.
        if (!format.EqualsNoCase(ext) || format.EqualsNoCase(L"vob"))
            out += L" -f " + (format.EqualsNoCase(L"qt") ? ztTString(L"mov") : format);

        ztTString sname(m_profile->GetSName());
        sname.Trim();
        static const std::pair<const wchar_t*, const wchar_t*> ShortNames[] = {
            {L"DivX", L" -vtag DX50"},      {L"DPG", L" -dpg_type 0"},  {L"DPG2", L" -dpg_type 2"},
            {L"DPG3", L" -dpg_type 3"},     {L"DPG4", L" -dpg_type 4"}, {L"SWF+HTML", L" -web_flash"},
        };
        for (const auto& row : ShortNames)
            if (sname.EqualsNoCase(row.first))
                out += row.second;

        // dv is left out because BuildCommandLine has already written a fixed rate for it.
        if (HasProfileItem(L"r") && format != L"dv") {
            const double rate = ztToDouble(ProfileItem(L"r"));
            if (rate > 0.01)
                out += ztFormat(L" -r %.2f", rate);
        }
    }
    if (!testRun) {
        // hardware_concurrency may return 0 when the number is not known, so at least one thread
        // is asked for.
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        out += ztFormat(L" -threads %d", type == 3 ? 1 : int(processors));
    }
    // No -y: the engine makes the output itself where nothing is yet, and
    // never writes over (or through a link at) a name that is taken.
    out += L" ";
    out += L" " + ztQuoteArg(GetOutputFileName(testRun));
    return out;
}

// Stores its result in clip i, so it has to run before that clip's GetOptionString. The target
// size comes from the profile or from the first clip, never from clip i, so clips of different
// sizes are all fitted to the same frame.
void ztVideoConvertTask::GetClipGeometry(int i)
{
    if (i < 0 || i >= int(m_clips.size()) || !m_profile)
        return;
    const int zoom = m_profile->GetZoom();
    const ztTString aspectItem = HasProfileItem(L"aspect") ? ProfileItem(L"aspect") : ztTString();
    const double profileAspect = m_profile->GetAspectratio();
    const ztClip& first = m_clips.front();
    int w = 0, h = 0;
    if (m_profile->GetSize(w, h)) {
        if (w == 0) {
            w = first.GetWidth();
            h = first.GetHeight();
        }
        if (ProfileItem(L"vcodec") == L"h263")
            m_profile->GetOutSizeForSpecialVcodec(w, h, w, h, L"h263");
    } else {
        // No fixed size: the source's size fitted to the zoom mode's number.
        ztAspectFit(first.GetWidth(), first.GetHeight(), double(zoom), w, h);
    }
    m_clips[i].GetGeometryOptions(zoom, w, h, aspectItem.c_str(), profileAspect);
}

// Order matters within a clip: the input mode is settled first, as GetInputOptions is read after
// it, and the geometry options follow the input they belong to. Audio and output options come
// once, after all the clips.
ztTString ztVideoConvertTask::BuildCommandLine()
{
    if (!m_profile || m_clips.empty())
        return ztTString();
    const int type = ProfileType();
    ztTString cmd = EngineCommand();
    cmd += L" -@ ";
    if (type == 1)
        cmd += ztFormat(L" -zoom %d ", m_profile->GetZoom());
    ztTString sname(m_profile->GetSName());
    if (oneOfNoCase(sname, {L"vcd", L"dvd", L"svcd"})) {
        sname.MakeLower();
        cmd += L" -target " + sname;
    }
    const ztTString format(m_profile->GetFormat());
    for (int i = 0; i < int(m_clips.size()); ++i) {
        if (!m_inputModeKnown) {
            const ztTString mode = ProbeInputMode(i);
            // The trials leave their last mode in the clip, so the chosen one has to be set again
            // even when it is empty.
            m_clips[i].SetInputMode(mode.c_str());
        }
        cmd += m_clips[i].GetInputOptions(m_profile);
        if (format == L"dv") {
            int w = 0, h = 0;
            if (!m_profile->GetSize(w, h))
                w = h = 0;
            if (w == 720 && h == 480) {
                cmd += L" -r 29.97 -target dv ";
            } else {
                // Any size other than 720x480 is treated as the 25 frames per second variant, and
                // the task's profile copy is set to 720x576. The second pass for another clip then
                // finds a size it can leave alone.
                if (!(w == 720 && h == 576))
                    m_profile->SetItemValue(L"s", L"720x576");
                cmd += L" -r 25 -target dv ";
            }
        }
        if (type == 1 || type == 3) {
            GetClipGeometry(i);
            cmd += m_clips[i].GetOptionString();
        }
    }
    // The test runs wrote into the test folder, which other jobs of the
    // same folder may be using: only this job's files go, and the folder
    // once the program's runs have left it empty.
    for (const ztTString& path : m_testOutputs) {
        const std::set<std::string> frames = framesOf(path);
        for (const std::string& frame : frames)
            ::unlink(frame.c_str());
        if (frames.empty())
            ztRemoveFile(path);
    }
    // A second loop, because several trial outputs can share a folder, which can only go once all
    // their files are gone. The path is cut before the slash, since folders are registered without
    // a trailing one: /out/tq_test/a.mp4 gives /out/tq_test.
    for (const ztTString& path : m_testOutputs) {
        const size_t slash = path.rfind(L'/');
        if (slash != std::wstring::npos)
            madeTestDirs().removeIfEmpty(ztTString(path.substr(0, slash)));
    }
    m_testOutputs.clear();
    cmd += L" ";
    cmd += GetAudioOptions();
    cmd += GetOutputOptions(false, -1);
    return cmd;
}

// Returns the first mode whose trial succeeds; the last choice of each group is returned without a
// trial of its own. A DS: path and swf need no trial. A cancel makes the trials fail, so some mode
// is still returned, and StartEngine then sees m_cancel and does not launch.
ztTString ztVideoConvertTask::ProbeInputMode(int i)
{
    if (i < 0 || i >= int(m_clips.size()))
        return ztTString();
    const ztTString path(m_clips[i].GetPath());
    if (path.Left(3).EqualsNoCase(L"DS:"))
        return ztTString();
    const ztTString ext = ztGetFileExt(path);
    auto test = [&](const wchar_t* mode) { return ztTestRunEngine(BuildTestCommand(i, mode).c_str(), &m_cancel); };
    if (ext.EqualsNoCase(L"swf"))
        return ztTString();
    if (oneOfNoCase(ext, {L"mov", L"mp4", L"3gp", L"3g2", L"qt"})) {
        if (test(L""))
            return ztTString();
        if (test(L"qt"))
            return ztTString(L"qt");
        return ztTString(L"DS");
    }
    if (oneOfNoCase(ext, {L"rm", L"rmvb"}))
        return test(L"DS") ? ztTString(L"DS") : ztTString();
    return test(L"") ? ztTString() : ztTString(L"DS");
}

// Changes the clip's input mode as a side effect. The result holds options only; ztTestRunEngine
// puts the program in front.
ztTString ztVideoConvertTask::BuildTestCommand(int i, const wchar_t* mode)
{
    if (i < 0 || i >= int(m_clips.size()) || !m_profile)
        return ztTString();
    m_clips[i].SetInputMode(mode);
    // The engine learns from its own command line that this is a trial.
    ztTString cmd = L" -@ -trial ";
    cmd += m_clips[i].GetInputOptions(m_profile);
    const int type = ProfileType();
    if (type == 1 || type == 3) {
        GetClipGeometry(i);
        cmd += m_clips[i].GetOptionString();
    }
    cmd += GetOutputOptions(true, i);
    // Asked for again before the engine runs, so it matches the path placed in the command. Each
    // trial is recorded, as a sequence gets a new base name once an earlier trial has left frames.
    m_testOutputs.push_back(GetOutputFileName(true));
    return cmd;
}

// True when the engine exits with 0, reports progress, or is still running after 2 seconds. False
// when it cannot be started, exits with another code, or the caller cancels.
bool ztTestRunEngine(const wchar_t* options, const std::atomic<bool>* cancel)
{
    if (!options || !*options)
        return false;
    const ztTString dir = ztVideoConvertTask::GetEngineDir();
    if (dir.empty())
        return false;
    const ztTString commandLine = ztVideoConvertTask::EngineCommand() + options;
    // The engine's standard output is watched: a progress line with source
    // done means it accepted the input and is converting, which is all the
    // test asks, so the test need not wait out its 2000 ms.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    // The child gets the write end as its output. The parent's own copy has to be closed right
    // after, or the read below would never see the end of the output.
    const OxRedirect::ProcessInfo child = OxRedirect::CreateChildProcess(commandLine.c_str(), -1, out[1], -1, false);
    ::close(out[1]);
    if (child.pid <= 0) {
        ::close(out[0]);
        return false;
    }
    ztReDirect parser; // only its line reading; it runs no process here
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    bool converting = false;
    bool open = true;
    int exitCode = -1;
    for (;;) {
        // Checked first in each round, so an engine that has already ended is judged by its exit
        // code even if it had reported progress before.
        if (OxRedirect::WaitForChild(child.pid, 0, &exitCode)) {
            ::close(out[0]);
            return exitCode == 0;
        }
        if (cancel && *cancel) {
            ::close(out[0]);
            OxRedirect::TerminateChild(child.pid);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || converting)
            break;
        // After the end of output poll would return at once every time, so a short sleep stands in
        // for it while the loop waits for the exit.
        if (!open) {
            sleepMs(10);
            continue;
        }
        pollfd p{out[0], POLLIN, 0};
        // Waits at most 20 ms at a time, so a cancel or an exit is noticed soon even when the
        // engine prints nothing.
        if (::poll(&p, 1, int(std::min<long long>(left.count(), 20))) > 0) {
            // One byte more than is read, for the terminating 0 that Feed's text needs.
            char buffer[257];
            const ssize_t n = ::read(out[0], buffer, 256);
            if (n > 0) {
                buffer[n] = 0;
                parser.Feed(buffer);
                converting = parser.GetProcessedTime() > 0;
            } else if (n == 0) {
                open = false;
            }
        }
    }
    ::close(out[0]);
    // Still converting: the engine accepted the input; it is ended here.
    OxRedirect::TerminateChild(child.pid);
    return true;
}

// Blocks until the extra engine run ends, so it is called on a thread of its own. It returns
// nothing: a failed run shows only in the missing .THM file beside the output.
void ztMakeThumbnail(const wchar_t* source, const wchar_t* output, double seconds, const std::atomic<bool>* cancel)
{
    if (ztVideoConvertTask::GetEngineDir().empty() || !source || !*source || !output || !*output)
        return;
    const ztTString commandLine = ztVideoConvertTask::EngineCommand() + L" -@ -i " + ztQuoteArg(source)
        + ztFormat(L" -ss %.2f ", seconds) + L" -f image2 -vcodec mjpeg  -vframes 5 -s 160x120 -an  "
        + ztQuoteArg(ztStripExt(output) + L".THM");
    const OxRedirect::ProcessInfo child = OxRedirect::CreateChildProcess(commandLine.c_str(), -1, -1, -1, false);
    if (child.pid <= 0)
        return;
    // As long as the fixed waits of old (500 ms, then up to 11 x 500 ms),
    // but the run's end is seen at once.
    for (int waited = 0; waited < 6000; waited += 20) {
        if (OxRedirect::WaitForChild(child.pid, 20, nullptr))
            return;
        if (cancel && *cancel)
            break;
    }
    // Reached only on a cancel or when the time is up; a run that ended by itself has already
    // returned above.
    OxRedirect::TerminateChild(child.pid);
}
