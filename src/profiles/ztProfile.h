#pragma once

// The conversion profile library: a catalogue of profiles kept as one text
// file per profile ("<id>.prf") in the program's Profiles folder. Plain C++
// with wide texts, so the conversion engine classes can use it without Qt.
//
// A profile file is UTF-8, "key=value" lines in two sections:
//   [Profile]  ID, Name, SName, Format, Ext, Type, Zoom, Aspect, Start,
//              Duration (microseconds), Order (catalogue position)
//   [Items]    the profile's items in order; the engine options among them
//              make up the engine option string (GetTrxString)
// Blank lines and lines beginning with '#' or ';' are ignored.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum PROFILE_TYPE {
    PROFILE_TYPE_AUDIO = 0, // sound only
    PROFILE_TYPE_VIDEO = 1, // picture scaled to the profile's geometry
    PROFILE_TYPE_COPY = 2,  // streams kept as they are
    PROFILE_TYPE_IMAGE = 3, // a numbered image sequence
};

class ztProfileItem
{
public:
    ztProfileItem() = default;
    ztProfileItem(std::wstring key, std::wstring value) : m_key(std::move(key)), m_value(std::move(value)) {}
    const std::wstring& GetKey() const { return m_key; }
    const std::wstring& GetValue() const { return m_value; }
    void SetValue(const std::wstring& value) { m_value = value; }

private:
    std::wstring m_key;
    std::wstring m_value;
};

// The summary of one profile, as the manager lists it.
class ztProfileInfo
{
public:
    ztProfileInfo() = default;
    ztProfileInfo(std::wstring id, std::wstring name) : m_id(std::move(id)), m_name(std::move(name)) {}
    const std::wstring& GetID() const { return m_id; }
    const std::wstring& GetName() const { return m_name; }

private:
    std::wstring m_id;
    std::wstring m_name;
};

class ztProfile
{
public:
    ztProfile() = default;
    virtual ~ztProfile() = default;
    ztProfile(const ztProfile&) = default;
    ztProfile& operator=(const ztProfile&) = default;

    void SetID(const wchar_t* id);
    const std::wstring& GetID() const { return m_id; }
    // Reads the profile of the current id from folder; false when there is
    // no such profile (the values then stay empty) or the id is not a plain
    // file name.
    bool Load(const wchar_t* folder);
    void CopyFrom(const ztProfile& other) { *this = other; }

    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetSName() const { return m_sname; }
    const std::wstring& GetFormat() const { return m_format; }
    const std::wstring& GetExtName() const { return m_ext; }
    PROFILE_TYPE GetType() const { return m_type; }
    int GetZoom() const { return m_zoom; }
    double GetAspectratio() const { return m_aspect; }
    int64_t GetStartTime() const { return m_startUs; }
    int64_t GetDuration() const { return m_durationUs; }
    int GetOrder() const { return m_order; }
    // The fixed output picture size from the item "s" ("WxH"; 0x0 means the
    // source's size); false when the profile has none.
    bool GetSize(int& w, int& h) const;

    // The engine options among the items, in item order, each " -key value"
    // (flags such as "an" only " -key" when set). Items that the conversion
    // job turns into options itself are left out. full is kept for callers
    // of the original interface; both forms are the same here.
    std::wstring GetTrxString(bool full) const;

    const ztProfileItem* GetProfileItem(const wchar_t* key) const;
    std::wstring GetItemValue(const wchar_t* key) const;
    void SetItemValue(const wchar_t* key, const wchar_t* value);
    const std::vector<ztProfileItem>& Items() const { return m_items; }

    // The picture size that the codec allows for a wanted size: for "h263"
    // the largest of its standard sizes that fits (the smallest when none
    // does); other codecs keep the size.
    void GetOutSizeForSpecialVcodec(int w, int h, int& outW, int& outH, const wchar_t* codec) const;
    // Estimated output size in bytes for a source of durationUs: the
    // profile's own bit rates (items "b" and "ab") where it has them, else
    // the given ones (bits per second); mode 3 counts audio, 2 does not.
    int64_t CalcAVOutputFileSize(int64_t durationUs, int videoBitrate, int audioBitrate, int mode) const;

    // Parses a profile file's text; false when it has no [Profile] ID.
    bool Parse(const std::string& utf8Text);

private:
    std::wstring m_id;
    std::wstring m_name;
    std::wstring m_sname;
    std::wstring m_format;
    std::wstring m_ext;
    PROFILE_TYPE m_type = PROFILE_TYPE_VIDEO;
    int m_zoom = 0;
    double m_aspect = 0.0;
    int64_t m_startUs = 0;
    int64_t m_durationUs = 0;
    int m_order = 0;
    std::vector<ztProfileItem> m_items;
};

class ztManager
{
public:
    static ztManager* GetInstance();

    // Profile ids joined by "|"; a leading "~" lists ids to leave out. It
    // limits the next Load only; "" or null means no limit.
    void SetIDFilter(const wchar_t* filter);
    // Lists the profiles of folder in catalogue order (their Order value,
    // then id). False when the folder cannot be read.
    bool Load(const wchar_t* folder);

    // The summaries of the last Load, in order.
    std::vector<ztProfileInfo> m_ProfileList;

    size_t GetCount() const { return m_ProfileList.size(); }
    const ztProfileInfo& GetAt(size_t i) const { return m_ProfileList.at(i); }

private:
    bool Passes(const std::wstring& id) const;

    std::vector<std::wstring> m_filterIds;
    bool m_filterExcludes = false;
    bool m_hasFilter = false;
};

// The file of a profile id in folder, or "" when id is not a plain name
// (ids come from task files and must not reach outside the folder).
std::string ztProfileFilePath(const wchar_t* folder, const std::wstring& id);
