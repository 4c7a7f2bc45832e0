#pragma once

// Text and file-system helpers of the conversion engine. The engine classes
// work without Qt: wide text for paths and command lines, narrow text for
// what the engine prints. Paths are native (POSIX) paths held as wide text;
// they reach the file system as UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ztTString : public std::wstring
{
public:
    ztTString() = default;
    ztTString(const wchar_t* text) : std::wstring(text ? text : L"") {}
    ztTString(const std::wstring& text) : std::wstring(text) {}
    ztTString(const ztTString&) = default;
    ztTString& operator=(const ztTString&) = default;
    ztTString(ztTString&&) = default;
    ztTString& operator=(ztTString&&) = default;
    virtual ~ztTString() = default;

    bool EqualsNoCase(const wchar_t* other) const;
    bool EqualsNoCase(const std::wstring& other) const;
    ztTString Left(size_t n) const;
    void MakeLower();
    // Removes blanks (the space character only) at both ends.
    void Trim();
    // Replaces every occurrence of oldText by newText, scanning on behind
    // each replacement.
    void Replace(const std::wstring& newText, const std::wstring& oldText);
};

class ztStringA : public std::string
{
public:
    ztStringA() = default;
    ztStringA(const char* text) : std::string(text ? text : "") {}
    ztStringA(const char* buffer, size_t length) : std::string(buffer ? buffer : "", buffer ? length : 0) {}
    ztStringA(const std::string& text) : std::string(text) {}
    ztStringA(const ztStringA&) = default;
    ztStringA(ztStringA&&) = default;
    ztStringA& operator=(ztStringA&&) = default;
    virtual ~ztStringA() = default;

    // Assigning or appending another ztStringA takes its text up to the
    // first 0 character.
    ztStringA& operator=(const ztStringA& other);
    ztStringA& operator+=(const ztStringA& other);

    void Replace(const std::string& newText, const std::string& oldText);
};

// Case-insensitive comparison of two wide texts; false when either is null.
bool ztEqualsNoCase(const wchar_t* a, const wchar_t* b);

// Wide text <-> UTF-8 (wchar_t holds code points on this platform).
std::string ztToUtf8(const std::wstring& text);
std::wstring ztFromUtf8(const std::string& text);

// printf-style formatting of wide text with numbers always in the C
// locale, whatever the user's locale: the engine parses them that way.
ztTString ztFormat(const wchar_t* format, ...);
// Decimal number as atof reads it (leading blanks skipped, reading stops at
// the first character that is not part of the number, 0 without a number),
// always in the C locale.
double ztToDouble(const char* text);
double ztToDouble(const std::wstring& text);

// A command-line argument between double quotes, escaped so that the
// runner's splitter gives the text back whole: a double quote inside the
// text, or backslashes before a quote, can neither end the argument nor add
// options.
ztTString ztQuoteArg(const std::wstring& text);
// Splits a command line into its arguments: blanks and tabs separate them
// outside double quotes; 2n backslashes before a quote give n backslashes
// and the quote opens or closes quoting, 2n+1 give n backslashes and a
// literal quote; other backslashes are literal.
std::vector<std::wstring> ztSplitCommandLine(const std::wstring& commandLine);

// Path helpers. "" for null or empty input unless stated.
// The folder with a trailing separator.
ztTString ztNormalizeDir(const wchar_t* dir);
// The text after the last '.'.
ztTString ztGetFileExt(const wchar_t* path);
// The text before the last '.' (the whole path when there is none).
ztTString ztStripExt(const wchar_t* path);
// True when anything (file or folder) exists at the path.
bool ztFileExists(const wchar_t* path);
// Deletes the file; failures are silent.
void ztRemoveFile(const wchar_t* path);
// ztNormalizeDir(dir) + "tq_test", made when create is true; *created (when
// given) tells whether this call made the folder.
ztTString ztMakeTestDir(const wchar_t* dir, bool create, bool* created = nullptr);
// Deletes the plain files of dir whose names do not begin with '.', then
// the folder itself when it is empty.
void ztDeleteDirFiles(const wchar_t* dir);

inline ztTString ztNormalizeDir(const std::wstring& dir) { return ztNormalizeDir(dir.c_str()); }
inline ztTString ztGetFileExt(const std::wstring& path) { return ztGetFileExt(path.c_str()); }
inline ztTString ztStripExt(const std::wstring& path) { return ztStripExt(path.c_str()); }
inline bool ztFileExists(const std::wstring& path) { return ztFileExists(path.c_str()); }
inline void ztRemoveFile(const std::wstring& path) { ztRemoveFile(path.c_str()); }
inline ztTString ztMakeTestDir(const std::wstring& dir, bool create, bool* created = nullptr)
{
    return ztMakeTestDir(dir.c_str(), create, created);
}
inline void ztDeleteDirFiles(const std::wstring& dir) { ztDeleteDirFiles(dir.c_str()); }
