/*
 * Reads conversion profiles from text files and turns their items into engine options, picture
 * sizes and size estimates. File bytes are decoded to wide text, Parse() sorts the lines into
 * fields and items, and GetTrxString() lets through only listed options with plain values. The
 * manager scans a folder with the same parser and keeps just id and name of each accepted profile,
 * so a caller loads the full profile by id afterwards. A filter has to be set before the manager's
 * Load(), which uses it up.
 */
#include "ztProfile.h"

#include <algorithm>
#include <cwctype>
#include <dirent.h>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

// Treats each wchar_t as a whole code point, as on platforms where it has 32 bits. The lead byte
// carries the length and the top bits, and each following byte carries six more: U+20AC becomes E2
// 82 AC.
std::string toUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Bad input does not fail the decoding. A byte that starts no complete sequence becomes U+FFFD and
// the scan moves on by one byte only, so valid text right after the damage is still read.
std::wstring fromUtf8(const std::string& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes, taken from the lead byte's top bits: 0xE2 >> 4 is 0xE,
        // so two follow. A stray continuation byte such as 0x82 matches no pattern and gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Also catches a sequence cut off by the end of the text: for the two bytes E2 82, 0 + 2
        // >= 2 holds, so nothing is read past the end and each byte yields its own U+FFFD.
        if (extra < 0 || i + size_t(extra) >= text.size()) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        out += wchar_t(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::wstring trimmed(const std::wstring& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(s[b]))
        ++b;
    while (e > b && std::iswspace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool equalsNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// Numbers in profile files are always written in the C locale.
double toDouble(const std::wstring& s)
{
    // Reads the number at the front and ignores what follows, so "1.5M" gives 1.5; bitrateOf()
    // relies on this. Text with no leading number gives 0.
    std::istringstream in(toUtf8(s));
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    return in.fail() ? 0.0 : v;
}

int64_t toInt64(const std::wstring& s)
{
    std::istringstream in(toUtf8(s));
    in.imbue(std::locale::classic());
    long long v = 0;
    in >> v;
    // A number too large for the type also sets the fail state and so reads as 0.
    return in.fail() ? 0 : int64_t(v);
}

// False means the file could not be opened. An empty file counts as read, and Parse() then turns
// it down for having no ID.
bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    text = buf.str();
    return true;
}

// Items the conversion job reads and turns into options of its own (or
// that only describe the profile); they never reach the option string.
bool isJobItem(const std::wstring& key)
{
    static const wchar_t* const keys[] = {L"pcodec", L"pi", L"r", L"vol", L"2-pass", L"cbrorvbr", L"vbrquality"};
    for (const wchar_t* k : keys)
        if (key == k)
            return true;
    return false;
}

// Engine options an item may carry. Anything else in a profile file is
// ignored, so a profile cannot add inputs, outputs or unknown options.
bool isValueOption(const std::wstring& key)
{
    static const wchar_t* const keys[] = {L"vcodec", L"acodec",  L"s",       L"b",     L"ab",    L"ar",
                                          L"ac",     L"aspect",  L"vtag",    L"g",     L"bf",    L"maxrate",
                                          L"minrate", L"bufsize", L"qscale", L"vprofile", L"level", L"pix_fmt"};
    for (const wchar_t* k : keys)
        if (key == k)
            return true;
    return false;
}

bool isFlagOption(const std::wstring& key)
{
    return key == L"an" || key == L"vn";
}

// Any other text, the empty value of a missing item included, means not set.
bool flagIsSet(const std::wstring& value)
{
    return equalsNoCase(value, L"true") || value == L"1" || equalsNoCase(value, L"yes") || equalsNoCase(value, L"on");
}

// A value must stay one argument of the command line.
bool isPlainValue(const std::wstring& value)
{
    if (value.empty())
        return false;
    // A leading dash would make the value look like another option, so negative numbers are
    // refused too.
    if (value[0] == L'-')
        return false;
    for (wchar_t c : value)
        if (std::iswspace(c) || c == L'"' || c == L'\\')
            return false;
    return true;
}

// A bit rate item such as "768k", "1.5M" or "128000" in bits per second.
int64_t bitrateOf(const std::wstring& value)
{
    // The unit is the last character in either case: "768k" gives 768000 and "1.5M" gives 1500000.
    // Without a unit the number stands as it is; zero or less gives 0, which callers take as no
    // rate given.
    if (value.empty())
        return 0;
    double v = toDouble(value);
    const wchar_t unit = std::towlower(value.back());
    if (unit == L'k')
        v *= 1000.0;
    else if (unit == L'm')
        v *= 1000000.0;
    return v > 0 ? int64_t(v) : 0;
}

} // namespace

std::string ztProfileFilePath(const wchar_t* folder, const std::wstring& id)
{
    // Slashes fail the character test below, and refusing a leading dot rules out ".." and hidden
    // files, so the result names a file directly in folder. Which letters count as alphanumeric
    // depends on the process locale.
    if (!folder || id.empty() || id[0] == L'.')
        return std::string();
    for (wchar_t c : id)
        if (!(std::iswalnum(c) || c == L'_' || c == L'-' || c == L'.'))
            return std::string();
    std::string dir = toUtf8(folder);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + toUtf8(id) + ".prf";
}

void ztProfile::SetID(const wchar_t* id)
{
    m_id = id ? id : L"";
}

bool ztProfile::Load(const wchar_t* folder)
{
    // Copied first because *this is overwritten on both ways out, and the id has to survive a
    // failed load.
    const std::wstring id = m_id;
    const std::string path = ztProfileFilePath(folder, id);
    std::string text;
    ztProfile loaded;
    // The text is parsed into a separate object, and the ID inside the file must equal the
    // requested one, so a renamed or miscopied file is not taken for another profile.
    if (path.empty() || !readFile(path, text) || !loaded.Parse(text) || loaded.m_id != id) {
        // Nothing of an earlier profile may pass for this id.
        *this = ztProfile();
        m_id = id;
        return false;
    }
    *this = loaded;
    return true;
}

// Starts from default values, so nothing of an earlier text remains. Section and key names are
// case-sensitive, unknown ones are skipped, and the last of several equal keys wins.
bool ztProfile::Parse(const std::string& utf8Text)
{
    *this = ztProfile();
    std::wstring text = fromUtf8(utf8Text);
    std::wistringstream in(text);
    std::wstring line, section;
    while (std::getline(in, line)) {
        // Trimming also removes the carriage return of files with Windows line ends, which would
        // otherwise stick to the value and hide a closing bracket.
        line = trimmed(line);
        if (line.empty() || line[0] == L'#' || line[0] == L';')
            continue;
        if (line.front() == L'[' && line.back() == L']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // Only the first equals sign divides the line, so a value may contain more of them.
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos)
            continue;
        const std::wstring key = trimmed(line.substr(0, eq));
        const std::wstring value = trimmed(line.substr(eq + 1));
        if (section == L"Items") {
            // A repeated item replaces the earlier value but keeps its first position, and that
            // position decides the option order.
            SetItemValue(key.c_str(), value.c_str());
        } else if (section == L"Profile") {
            if (key == L"ID")
                m_id = value;
            else if (key == L"Name")
                m_name = value;
            else if (key == L"SName")
                m_sname = value;
            else if (key == L"Format")
                m_format = value;
            else if (key == L"Ext")
                m_ext = value;
            else if (key == L"Type")
                m_type = PROFILE_TYPE(toInt64(value));
            else if (key == L"Zoom")
                m_zoom = std::clamp(int(toInt64(value)), -1, 3);
            else if (key == L"Aspect")
                m_aspect = toDouble(value);
            else if (key == L"Start")
                m_startUs = toInt64(value);
            else if (key == L"Duration")
                m_durationUs = toInt64(value);
            else if (key == L"Order")
                m_order = int(toInt64(value));
        }
    }
    return !m_id.empty();
}

// For "1280x720" the x is at index 4, giving 1280 and 720. w and h are written only on success, so
// a caller's defaults survive a false return.
bool ztProfile::GetSize(int& w, int& h) const
{
    const ztProfileItem* item = GetProfileItem(L"s");
    if (!item)
        return false;
    const std::wstring& v = item->GetValue();
    const size_t x = v.find(L'x');
    if (x == std::wstring::npos)
        return false;
    const int64_t pw = toInt64(v.substr(0, x));
    const int64_t ph = toInt64(v.substr(x + 1));
    // The upper bound also guarantees that the casts to int below lose nothing.
    if (pw < 0 || ph < 0 || pw > 16384 || ph > 16384)
        return false;
    w = int(pw);
    h = int(ph);
    return true;
}

// Each option brings its own leading space, so the result can be appended to a command line
// directly. Items vcodec=h263, r=25, b=768k, an=true give " -vcodec h263 -b 768k -an"; r is left
// to the job.
std::wstring ztProfile::GetTrxString(bool /*full*/) const
{
    std::wstring out;
    for (const ztProfileItem& item : m_items) {
        const std::wstring& key = item.GetKey();
        const std::wstring& value = item.GetValue();
        if (isJobItem(key))
            continue;
        if (isFlagOption(key)) {
            if (flagIsSet(value))
                out += L" -" + key;
            continue;
        }
        // Unlisted keys and values that are not plain are dropped silently; the remaining options
        // are still returned.
        if (!isValueOption(key) || !isPlainValue(value))
            continue;
        // The picture size of scaled and image profiles comes from the
        // clip's geometry options; a second -s here would undo its bars.
        if (key == L"s" && (m_type == PROFILE_TYPE_VIDEO || m_type == PROFILE_TYPE_IMAGE))
            continue;
        // "Auto" is a profile setting and not a ratio, so no aspect option is written for it.
        if (key == L"aspect" && equalsNoCase(value, L"Auto"))
            continue;
        out += L" -" + key + L" " + value;
    }
    return out;
}

// The pointer goes into m_items. Adding an item, loading or parsing can invalidate it, so it
// should not be kept across those calls.
const ztProfileItem* ztProfile::GetProfileItem(const wchar_t* key) const
{
    if (!key)
        return nullptr;
    for (const ztProfileItem& item : m_items)
        if (item.GetKey() == key)
            return &item;
    return nullptr;
}

// A missing item and one with an empty value look the same here; GetProfileItem() tells them
// apart.
std::wstring ztProfile::GetItemValue(const wchar_t* key) const
{
    const ztProfileItem* item = GetProfileItem(key);
    return item ? item->GetValue() : std::wstring();
}

// Updating in place keeps keys unique, which the first-match lookup in GetProfileItem() counts on.
// A null value is stored as empty text, and the item stays.
void ztProfile::SetItemValue(const wchar_t* key, const wchar_t* value)
{
    if (!key || !*key)
        return;
    const std::wstring v = value ? value : L"";
    for (ztProfileItem& item : m_items) {
        if (item.GetKey() == key) {
            item.SetValue(v);
            return;
        }
    }
    m_items.emplace_back(key, v);
}

void ztProfile::GetOutSizeForSpecialVcodec(int w, int h, int& outW, int& outH, const wchar_t* codec) const
{
    outW = w;
    outH = h;
    if (!codec || std::wstring(codec) != L"h263")
        return;
    // H.263 knows only these picture sizes (sub-QCIF to 16CIF).
    static const int sizes[][2] = {{1408, 1152}, {704, 576}, {352, 288}, {176, 144}, {128, 96}};
    // The table runs from largest to smallest, so the first entry that fits in both directions is
    // the largest: 640x480 passes over 704x576 and takes 352x288.
    for (const auto& s : sizes) {
        if (s[0] <= w && s[1] <= h) {
            outW = s[0];
            outH = s[1];
            return;
        }
    }
    outW = 128;
    outH = 96;
}

// With b=768k, ab=128k, mode 3 and ten seconds: 896000 bits per second times 10, divided by 8, is
// 1120000 bytes. Container overhead is not counted.
int64_t ztProfile::CalcAVOutputFileSize(int64_t durationUs, int videoBitrate, int audioBitrate, int mode) const
{
    if (durationUs <= 0)
        return 0;
    int64_t video = bitrateOf(GetItemValue(L"b"));
    if (video <= 0)
        video = std::max(videoBitrate, 0);
    int64_t audio = bitrateOf(GetItemValue(L"ab"));
    if (audio <= 0)
        audio = std::max(audioBitrate, 0);
    // The streams are switched off after the rates are chosen, so a given fallback rate cannot
    // bring back a stream that the profile leaves out.
    if (m_type == PROFILE_TYPE_AUDIO || flagIsSet(GetItemValue(L"vn")))
        video = 0;
    if (mode != 3 || flagIsSet(GetItemValue(L"an")))
        audio = 0;
    // Computed in floating point because microseconds times bits per second could overflow 64 bits
    // for long sources.
    const double bytes = double(durationUs) / 1e6 * double(video + audio) / 8.0;
    return int64_t(bytes);
}

// Created on first use and shared, so all callers see the same profile list and the same pending
// filter.
ztManager* ztManager::GetInstance()
{
    static ztManager manager;
    return &manager;
}

void ztManager::SetIDFilter(const wchar_t* filter)
{
    m_filterIds.clear();
    m_filterExcludes = false;
    m_hasFilter = false;
    std::wstring f = filter ? filter : L"";
    if (f.empty())
        return;
    // Set even when no id follows: "~" alone excludes nothing and lets every profile pass, while
    // "|" alone lists nothing and lets none pass.
    m_hasFilter = true;
    if (f[0] == L'~') {
        m_filterExcludes = true;
        f.erase(0, 1);
    }
    size_t begin = 0;
    // For "~a|b" the mark is already gone, so the pieces are "a" and "b". begin may equal the
    // length after a trailing bar; that last piece is empty and is skipped.
    while (begin <= f.size()) {
        const size_t bar = f.find(L'|', begin);
        const std::wstring id = trimmed(f.substr(begin, bar == std::wstring::npos ? std::wstring::npos : bar - begin));
        if (!id.empty())
            m_filterIds.push_back(id);
        if (bar == std::wstring::npos)
            break;
        begin = bar + 1;
    }
}

bool ztManager::Passes(const std::wstring& id) const
{
    if (!m_hasFilter)
        return true;
    const bool listed = std::find(m_filterIds.begin(), m_filterIds.end(), id) != m_filterIds.end();
    return m_filterExcludes ? !listed : listed;
}

// The old list goes first, so a failed load leaves it empty. Each way out clears the filter, so it
// cannot affect a later load.
bool ztManager::Load(const wchar_t* folder)
{
    m_ProfileList.clear();
    std::string dir = toUtf8(folder ? folder : L"");
    if (dir.empty()) {
        SetIDFilter(nullptr);
        return false;
    }
    if (dir.back() != '/')
        dir += '/';
    DIR* d = opendir(dir.c_str());
    if (!d) {
        SetIDFilter(nullptr);
        return false;
    }
    std::vector<ztProfile> found;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // More than four characters means that something stands before ".prf".
        if (name.size() <= 4 || name[0] == '.' || name.compare(name.size() - 4, 4, ".prf") != 0)
            continue;
        std::string text;
        ztProfile p;
        // An unreadable or invalid file is passed over, so one bad profile does not hide the
        // others.
        if (!readFile(dir + name, text) || !p.Parse(text))
            continue;
        // A file must be named after its id, as ztProfile::Load finds it.
        if (toUtf8(p.GetID()) + ".prf" != name || !Passes(p.GetID()))
            continue;
        found.push_back(p);
    }
    closedir(d);
    // readdir() gives no useful order. Comparing ids when Order is equal keeps the catalogue the
    // same from run to run.
    std::sort(found.begin(), found.end(), [](const ztProfile& a, const ztProfile& b) {
        return a.GetOrder() != b.GetOrder() ? a.GetOrder() < b.GetOrder() : a.GetID() < b.GetID();
    });
    for (const ztProfile& p : found)
        m_ProfileList.emplace_back(p.GetID(), p.GetName());
    SetIDFilter(nullptr);
    return true;
}
