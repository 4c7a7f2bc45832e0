// A recording stand-in for the conversion engine, for tests that must see
// exactly what the engine is given and control how it behaves.
//
// Environment:
//   STANDIN_RECORD   file to which each run appends its arguments, one run
//                    per line, arguments separated by the unit separator 0x1f
//   STANDIN_ACCEPT   input modes that open (comma list of plain, qt, DS);
//                    any other mode exits with 1 at once (default: all)
//   STANDIN_RUN_MS   how long a run converts, printing progress lines
//   STANDIN_STEP_S   seconds of source per 100 ms of converting (default 1)
//   STANDIN_EXIT     exit code of a run that converts to its end (default 0)
//   STANDIN_IGNORE_Q when set, the quit key q on standard input is ignored
//   STANDIN_NO_OUTPUT when set, no output file is written
// The run writes its output path (the last argument) partly at the
// start and completely at the end (three frames for a numbered pattern); q ends it with 255 and no complete file,
// recording a line <quit>.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string env(const char* name, const char* fallback = "")
{
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

std::string inputMode(const std::vector<std::string>& args)
{
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-f" && i + 2 < args.size() && args[i + 2] == "-i" && args[i + 1] == "qt")
            return "qt";
        if (args[i] == "-i")
            return args[i + 1].rfind("DS:", 0) == 0 ? "DS" : "plain";
    }
    return "plain";
}

bool accepted(const std::string& mode)
{
    const std::string list = env("STANDIN_ACCEPT", "plain,qt,DS");
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (list.compare(start, end - start, mode) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// An output with "%0" names numbered frames: three of them are written.
void writeFile(const std::string& path, const char* text)
{
    if (path.empty())
        return;
    const size_t percent = path.find("%0");
    if (percent != std::string::npos) {
        const size_t d = path.find('d', percent);
        const int width = std::atoi(path.c_str() + percent + 2);
        for (int i = 1; i <= 3 && d != std::string::npos; ++i) {
            std::string number = std::to_string(i);
            if (int(number.size()) < width)
                number.insert(0, size_t(width) - number.size(), '0');
            writeFile(path.substr(0, percent) + number + path.substr(d + 1), text);
        }
        return;
    }
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string record = env("STANDIN_RECORD");
    if (!record.empty()) {
        if (FILE* f = std::fopen(record.c_str(), "ab")) {
            for (size_t i = 0; i < args.size(); ++i) {
                if (i)
                    std::fputc(0x1f, f);
                std::fputs(args[i].c_str(), f);
            }
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    if (!accepted(inputMode(args))) {
        std::fprintf(stderr, "cannot open input\n");
        return 1;
    }
    // The output is the last argument of a run that has an input.
    std::string output;
    for (const std::string& a : args)
        if (a == "-i")
            output = args.back();
    if (env("STANDIN_NO_OUTPUT").empty())
        writeFile(output, "partial");

    const int runMs = std::atoi(env("STANDIN_RUN_MS", "0").c_str());
    const double step = std::atof(env("STANDIN_STEP_S", "1").c_str());
    const bool ignoreQ = !env("STANDIN_IGNORE_Q").empty();
    double done = 0;
    bool stdinOpen = true;
    for (int elapsed = 0; elapsed < runMs; elapsed += 100) {
        std::printf("frame= %d\n|Time>>> %.2f\r\n", elapsed / 100, done);
        std::fflush(stdout);
        std::fprintf(stderr, "working %d\n", elapsed);
        pollfd p{0, POLLIN, 0};
        if (stdinOpen && poll(&p, 1, 100) > 0) {
            char c = 0;
            const ssize_t n = read(0, &c, 1);
            if (n <= 0)
                stdinOpen = false; // end of input is not a stop
            else if (c == 'q' && !ignoreQ) {
                if (!record.empty())
                    if (FILE* f = std::fopen(record.c_str(), "ab")) {
                        std::fputs("<quit>\n", f);
                        std::fclose(f);
                    }
                return 255;
            }
        } else if (!stdinOpen) {
            usleep(100 * 1000);
        }
        done += step;
    }
    std::printf("|Time>>> %.2f\n", done);
    std::fflush(stdout);
    const int code = std::atoi(env("STANDIN_EXIT", "0").c_str());
    if (code == 0 && env("STANDIN_NO_OUTPUT").empty())
        writeFile(output, "complete");
    return code;
}
