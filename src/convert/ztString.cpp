/*
 * Text, path and file helpers for building the engine's command line and handling its files.
 * Numbers are written and read in the C locale, so the decimal sign is a point whatever the user's
 * locale is. Paths are wide strings in the program and become UTF-8 just before a system call.
 * ztQuoteArg and ztSplitCommandLine follow the same backslash rules, so an argument quoted by the
 * first comes back unchanged from the second. The file helpers report no errors.
 */
#include "ztString.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

locale_t cLocale()
{
    // Made on first use and kept until the program ends, as the guard and the number parser share
    // it.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the C locale for the lifetime of the guard.
class CLocaleScope
{
public:
    CLocaleScope() : m_old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    // A copy would restore the old locale a second time, possibly in the middle of another guard's
    // scope.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

template <typename S>
void replaceAll(S& text, const S& newText, const S& oldText)
{
    // An empty search text matches at every position, so the loop would not end.
    if (oldText.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(oldText, pos)) != S::npos) {
        text.replace(pos, oldText.size(), newText);
        // The search goes on behind the inserted text, so a replacement that contains the old text
        // is not replaced again.
        pos += newText.size();
    }
}

std::string utf8Path(const wchar_t* path)
{
    return ztToUtf8(path);
}

bool isEmpty(const wchar_t* text)
{
    return !text || !*text;
}

} // namespace

bool ztEqualsNoCase(const wchar_t* a, const wchar_t* b)
{
    // A null equals nothing, not even another null.
    if (!a || !b)
        return false;
    return wcscasecmp(a, b) == 0;
}

bool ztTString::EqualsNoCase(const wchar_t* other) const
{
    return ztEqualsNoCase(c_str(), other);
}

bool ztTString::EqualsNoCase(const std::wstring& other) const
{
    return ztEqualsNoCase(c_str(), other.c_str());
}

ztTString ztTString::Left(size_t n) const
{
    return ztTString(substr(0, n));
}

void ztTString::MakeLower()
{
    for (wchar_t& c : *this)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

void ztTString::Trim()
{
    // Only spaces are trimmed; tabs and line breaks stay.
    const size_t first = find_first_not_of(L' ');
    if (first == npos) {
        clear();
        return;
    }
    const size_t last = find_last_not_of(L' ');
    *this = ztTString(substr(first, last - first + 1));
}

void ztTString::Replace(const std::wstring& newText, const std::wstring& oldText)
{
    replaceAll<std::wstring>(*this, newText, oldText);
}

ztStringA& ztStringA::operator=(const ztStringA& other)
{
    // Going through c_str() ends the copy at the first NUL, even if the other string is longer; +=
    // does the same.
    if (this != &other)
        assign(other.c_str());
    return *this;
}

ztStringA& ztStringA::operator+=(const ztStringA& other)
{
    append(other.c_str());
    return *this;
}

void ztStringA::Replace(const std::string& newText, const std::string& oldText)
{
    replaceAll<std::string>(*this, newText, oldText);
}

std::string ztToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        // Surrogates and values above U+10FFFF have no valid UTF-8 form, so the replacement
        // character stands in for them.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte holds the top bits and each following byte six more: U+00E9 becomes C3
            // A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring ztFromUtf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        int extra = 0;
        uint32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte or an impossible lead byte costs one replacement character
            // and one step.
            out += L'\xFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // E2 82 AC grows from 02 to 82 and then to 20AC, the euro sign.
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!ok) {
            out += L'\xFFFD';
            // Only the lead byte is skipped, so a valid character right after a broken sequence is
            // still read.
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

ztTString ztFormat(const wchar_t* format, ...)
{
    if (!format)
        return ztTString();
    CLocaleScope cLocaleScope;
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // Each try needs a fresh va_list, because vswprintf uses it up.
        va_list args;
        va_start(args, format);
        const int n = vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < buffer.size())
            return ztTString(std::wstring(buffer.data(), static_cast<size_t>(n)));
        // vswprintf returns a negative value for a short buffer without telling the size needed,
        // so the buffer grows fourfold from 256. A real format error looks the same and ends here
        // with an empty string, after a last try with 4194304 characters.
        if (buffer.size() > (1u << 20))
            return ztTString();
        buffer.resize(buffer.size() * 4);
    }
}

double ztToDouble(const char* text)
{
    if (!text)
        return 0.0;
    // Reads the number at the start and ignores what follows it; text without a number gives 0.
    return strtod_l(text, nullptr, cLocale());
}

double ztToDouble(const std::wstring& text)
{
    return ztToDouble(ztToUtf8(text).c_str());
}

ztTString ztQuoteArg(const std::wstring& text)
{
    // Backslashes are literal unless they stand before a double quote; there
    // each one is doubled, and the quote itself gets one more.
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // One backslash before a quote becomes three: two for itself and one for the quote.
            out.append(backslashes * 2 + 1, L'\\');
            out += L'"';
        } else {
            out.append(backslashes, L'\\');
            out += c;
        }
        backslashes = 0;
    }
    // The closing quote follows, so backslashes at the end are doubled as well; otherwise the last
    // one would escape it. Empty text gives a bare pair of quotes, which still counts as an
    // argument.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return ztTString(out);
}

ztTString ztNormalizeDir(const wchar_t* dir)
{
    // An empty folder stays empty; adding the slash would turn it into the root.
    if (isEmpty(dir))
        return ztTString();
    ztTString out(dir);
    if (out.back() != L'/')
        out += L'/';
    return out;
}

ztTString ztGetFileExt(const wchar_t* path)
{
    if (isEmpty(path))
        return ztTString();
    const std::wstring p(path);
    const size_t dot = p.rfind(L'.');
    if (dot == std::wstring::npos)
        return ztTString();
    return ztTString(p.substr(dot + 1));
}

ztTString ztStripExt(const wchar_t* path)
{
    if (isEmpty(path))
        return ztTString();
    const std::wstring p(path);
    const size_t dot = p.rfind(L'.');
    if (dot == std::wstring::npos)
        return ztTString(p);
    return ztTString(p.substr(0, dot));
}

bool ztFileExists(const wchar_t* path)
{
    if (isEmpty(path))
        return false;
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing, and a folder counts as
    // existing.
    return ::stat(utf8Path(path).c_str(), &st) == 0;
}

void ztRemoveFile(const wchar_t* path)
{
    if (isEmpty(path))
        return;
    const std::string p = utf8Path(path);
    struct stat st;
    // Only files: a folder at that path is never the engine's output.
    if (::lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(p.c_str());
}

ztTString ztMakeTestDir(const wchar_t* dir, bool create, bool* created)
{
    if (created)
        *created = false;
    ztTString testDir = ztNormalizeDir(dir);
    testDir += L"tq_test";
    // created is set only when this call made the folder. One that was there already leaves it
    // false, so the caller can tell them apart; the path is returned either way.
    if (create && ::mkdir(utf8Path(testDir.c_str()).c_str(), 0700) == 0 && created)
        *created = true;
    return testDir;
}

void ztDeleteDirFiles(const wchar_t* dir)
{
    if (isEmpty(dir))
        return;
    const std::string folder = utf8Path(dir);
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    while (const dirent* entry = ::readdir(d)) {
        // This skips "." and ".." and also hidden files.
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = prefix + entry->d_name;
        struct stat st;
        // lstat looks at a link itself, so a link to a folder is removed and the folder behind it
        // is left alone. Real subfolders are not entered; if one remains, or a hidden file, the
        // rmdir below fails and the folder stays.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(path.c_str());
    }
    ::closedir(d);
    ::rmdir(folder.c_str());
}

std::vector<std::wstring> ztSplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::wstring> args;
    std::wstring current;
    bool inArg = false;
    bool quoted = false;
    size_t backslashes = 0;
    for (wchar_t c : commandLine) {
        if (c == L'\\') {
            // What a backslash means depends on the character after the run, so the run is only
            // counted here.
            ++backslashes;
            inArg = true;
            continue;
        }
        if (c == L'"') {
            // Half of the run is kept. An odd one makes the quote literal, an even one opens or
            // closes quoting: three backslashes and a quote give one backslash and a quote.
            current.append(backslashes / 2, L'\\');
            if (backslashes % 2)
                current += L'"';
            else
                quoted = !quoted;
            backslashes = 0;
            inArg = true;
            continue;
        }
        current.append(backslashes, L'\\');
        backslashes = 0;
        if ((c == L' ' || c == L'\t') && !quoted) {
            // Several blanks in a row add no empty arguments, but a bare pair of quotes adds one,
            // as the quote has set inArg.
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
            continue;
        }
        current += c;
        inArg = true;
    }
    // Backslashes at the very end have no quote after them and stay as they are. An unclosed quote
    // makes the rest of the line one argument.
    current.append(backslashes, L'\\');
    if (inArg)
        args.push_back(current);
    return args;
}
