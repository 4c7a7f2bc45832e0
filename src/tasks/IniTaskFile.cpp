/*
 * Turns INI text into groups of keys and values and back again. parse() walks the bytes line by
 * line and passes each value through unescape(). serialize() sorts groups and keys, turns each
 * value into text with valueText(), then writes it in one piece if isPlainText() allows, or
 * through appendEscaped(). Both stop with false at the first thing outside the accepted form, and
 * by then the output may be partly filled, so a caller must drop it.
 */
#include "IniTaskFile.h"

#include <QVector>

#include <algorithm>

namespace IniTaskFile {
namespace {

bool isHexDigit(uint ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    // Setting bit 0x20 folds upper case into lower: 'B' (0x42) becomes 'b' (0x62) and gives 11.
    // Other characters give nonsense, so isHexDigit() has to come first.
    return (ch | 0x20) - 'a' + 10;
}

// Group and key names that QSettings writes as they are.
bool isPlainName(const char* begin, const char* end)
{
    if (begin == end)
        return false;
    for (const char* p = begin; p != end; ++p) {
        const char ch = *p;
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return false;
    }
    return true;
}

// One value as QSettings reads it, for the escapes and quoting its writer
// makes; false for anything else.
bool unescape(const char* begin, const char* end, QString* value)
{
    QString& out = *value;
    out.clear();
    // An empty value is valid empty text, and leaving here also keeps end[-1] below within the
    // value.
    if (begin == end)
        return true;
    // QSettings trims blanks around a value and splits it at commas.
    if (*begin == ' ' || end[-1] == ' ')
        return false;
    const bool quoted = *begin == '"';
    if (quoted) {
        // A lone quote is both first and last character, so the length is checked too; otherwise
        // begin would pass end.
        if (end - begin < 2 || end[-1] != '"')
            return false;
        ++begin;
        --end;
    }
    out.reserve(int(end - begin));
    for (const char* p = begin; p != end; ++p) {
        // Plain characters in one piece, up to the next special one.
        const char* run = p;
        // Outside quotes a comma, semicolon or equals sign ends the run as well, and the backslash
        // test below then refuses it. A bare quote inside the value is refused the same way.
        while (p != end && *p != '"' && *p != '\\' && (quoted || (*p != ',' && *p != ';' && *p != '=')))
            ++p;
        if (p != run)
            out += QLatin1String(run, int(p - run));
        if (p == end)
            break;
        if (*p != '\\')
            return false;
        // Reached by a value such as "a\" in quotes: its last quote was taken as the closing one,
        // which leaves the backslash with nothing to escape.
        if (++p == end)
            return false;
        switch (*p) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'a': out += QLatin1Char('\a'); break;
        case 'b': out += QLatin1Char('\b'); break;
        case 'f': out += QLatin1Char('\f'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'v': out += QLatin1Char('\v'); break;
        case '0':
            // An octal escape in QSettings' reading.
            if (p + 1 != end && p[1] >= '0' && p[1] <= '7')
                return false;
            out += QChar(0);
            break;
        case 'x': {
            uint code = 0;
            int digits = 0;
            // Takes one to four digits and leaves p on the last, as the outer loop steps on.
            // "\x41g" gives 'A' and then 'g'; a fifth hex digit is refused below.
            while (p + 1 != end && isHexDigit(uchar(p[1])) && digits < 4) {
                code = code * 16 + uint(hexValue(*++p));
                ++digits;
            }
            if (digits == 0 || (p + 1 != end && isHexDigit(uchar(p[1]))))
                return false;
            out += QChar(ushort(code));
            break;
        }
        default:
            return false;
        }
    }
    // QSettings' own marks for values of other types.
    if (out.startsWith(QLatin1Char('@'))) {
        // A doubled mark stands for one real '@', so "@@home" becomes "@home". A single one
        // announces a typed value, which is refused.
        if (!out.startsWith(QLatin1String("@@")))
            return false;
        out.remove(0, 1);
    }
    return true;
}

void appendEscaped(QByteArray& out, const QString& text)
{
    // The buffer already holds earlier output, so the start of this value is kept: quotes are
    // decided only after all its characters are seen, and the opening one goes in here.
    const int start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const QChar c : text) {
        const uint ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // "\x41" followed by "1" would read as one escape.
        if (escapeNextIfDigit && isHexDigit(ch)) {
            // The flag stays set, so a whole run of hex digits is escaped: character 0x01 followed
            // by "ab" becomes \x1\x61\x62.
            out += "\\x";
            out += QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0': out += "\\0"; escapeNextIfDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                out += "\\x";
                out += QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else {
                out += char(ch);
            }
        }
    }
    // The size test covers empty text, which has no first or last byte to look at. Blanks at
    // either end need quotes because they would be trimmed on reading.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// Gives the text before quoting and escaping. A leading '@' is doubled here and halved again in
// unescape(); an invalid QVariant falls to the default case and fails.
bool valueText(const QVariant& value, QString* text)
{
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString s = value.toString();
        // QSettings marks such text as "@String(...)".
        if (s.contains(QChar(0)))
            return false;
        *text = s.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + s : s;
        return true;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        *text = value.toString();
        return true;
    default:
        return false;
    }
}

// QSettings orders its keys as whole paths, "group/key".
QStringList sortedNames(const QList<QString>& names, const QString& suffix)
{
    QVector<QPair<QString, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& name : names)
        keyed.append({name + suffix, name});
    // Pairs compare by path first. '/' sorts before digits and letters, so "task/" comes ahead of
    // "task1/".
    std::sort(keyed.begin(), keyed.end());
    QStringList sorted;
    sorted.reserve(keyed.size());
    for (const auto& k : qAsConst(keyed))
        sorted.append(k.second);
    return sorted;
}

// Key names repeat in every group: each is made once per read.
class KeyNames
{
public:
    // Returns a string that shares its data with the stored one, so thousands of groups can hold
    // the same key without a new allocation. The size is compared first as the cheap test.
    QString name(const char* begin, int size)
    {
        for (const QString& known : qAsConst(m_names)) {
            if (known.size() == size && QLatin1String(begin, size) == known)
                return known;
        }
        m_names.append(QString::fromLatin1(begin, size));
        return m_names.last();
    }

private:
    QList<QString> m_names;
};

// Plain printable text without quotes, escapes or blanks at its ends, in
// one piece instead of character by character.
bool isPlainText(const QString& text, bool* needsQuotes)
{
    *needsQuotes = false;
    for (const QChar c : text) {
        const ushort ch = c.unicode();
        // On this return needsQuotes may be half determined; it counts only when the result is
        // true.
        if (ch < 0x20 || ch >= 0x7F || ch == '"' || ch == '\\')
            return false;
        if (ch == ';' || ch == ',' || ch == '=')
            *needsQuotes = true;
    }
    return text.isEmpty() || (text.at(0) != QLatin1Char(' ') && text.at(text.size() - 1) != QLatin1Char(' '));
}

} // namespace

bool Group::contains(const QString& key) const
{
    for (const Entry& entry : m_entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}

// Replacing in place keeps a key from appearing twice, and the entry keeps its position.
void Group::insert(const QString& key, const QVariant& value)
{
    for (Entry& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

bool parse(const QByteArray& text, Groups* groups, const Groups* replacing)
{
    groups->clear();
    // Only an estimate, since a value may contain '[' too; a count too high just reserves more
    // room.
    groups->reserve(text.count('['));
    KeyNames keys;
    Group* group = nullptr;
    const Group* replaced = nullptr;
    const char* p = text.constData();
    const char* const end = p + text.size();
    QString value;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const char* const line = p;
        // Without a final newline this puts p one past end, so the loop tests with < and not !=.
        p = lineEnd + 1;
        if (line == lineEnd)
            continue;
        // Refuses tabs, the '\r' of other line ends and bytes beyond ASCII, so the code below can
        // treat each byte as one character.
        for (const char* c = line; c != lineEnd; ++c) {
            if (uchar(*c) < 0x20 || uchar(*c) >= 0x7F)
                return false;
        }
        if (*line == '[') {
            if (lineEnd[-1] != ']' || !isPlainName(line + 1, lineEnd - 1))
                return false;
            // The two brackets are left out: "[abc]" is 5 bytes long and gives a name of 3.
            const QString name = QString::fromLatin1(line + 1, int(lineEnd - line - 2));
            // "General" holds the keys without a group in QSettings' files.
            if (groups->contains(name) || name == QLatin1String("General"))
                return false;
            // The hash grows only at a header line, where this pointer is set anew, so it stays
            // valid for the keys that follow.
            group = &(*groups)[name];
            const auto r = replacing ? replacing->constFind(name) : Groups::const_iterator();
            replaced = replacing && r != replacing->constEnd() ? &r.value() : nullptr;
            continue;
        }
        // The first '=' ends the key; later ones belong to the value, as in a="b=c".
        const char* eq = static_cast<const char*>(memchr(line, '=', size_t(lineEnd - line)));
        if (!group || !eq || !isPlainName(line, eq))
            return false;
        const QString key = keys.name(line, int(eq - line));
        // Skipped before unescape() and the duplicate check, so a value that is about to be
        // replaced cannot make the read fail through its escapes or quoting.
        if (replaced && replaced->contains(key))
            continue;
        // A key given twice in a group is refused, not merged.
        if (!unescape(eq + 1, lineEnd, &value) || group->contains(key))
            return false;
        group->insert(key, value);
    }
    return true;
}

bool serialize(const Groups& groups, QByteArray* text)
{
    QByteArray& out = *text;
    out.clear();
    QString value;
    bool first = true;
    for (const QString& name : sortedNames(groups.keys(), QStringLiteral("/"))) {
        const Group& group = *groups.constFind(name);
        // A group without keys leaves no header, so it is gone after a write and a read.
        if (group.isEmpty())
            continue;
        const QByteArray latin = name.toLatin1();
        if (!isPlainName(latin.constData(), latin.constData() + latin.size()))
            return false;
        // A blank line separates groups. The flag changes only once a group is written, so skipped
        // empty ones add no blank line at the top.
        if (!first)
            out += '\n';
        first = false;
        out += '[';
        out += latin;
        out += "]\n";
        // Sorted as a copy: the caller's groups are const and keep their own order.
        QVector<Group::Entry> entries = group.entries();
        std::sort(entries.begin(), entries.end(),
                  [](const Group::Entry& a, const Group::Entry& b) { return a.first < b.first; });
        for (const Group::Entry& entry : qAsConst(entries)) {
            const QByteArray keyText = entry.first.toLatin1();
            if (!valueText(entry.second, &value) || !isPlainName(keyText.constData(), keyText.constData() + keyText.size()))
                return false;
            out += keyText;
            out += '=';
            bool needsQuotes = false;
            // The quick path for ordinary values: "a,b" needs only quotes around it. Text with
            // quotes, escapes or outer blanks takes the slower path.
            if (isPlainText(value, &needsQuotes)) {
                if (needsQuotes)
                    out += '"';
                out += value.toLatin1();
                if (needsQuotes)
                    out += '"';
            } else {
                appendEscaped(out, value);
            }
            out += '\n';
        }
    }
    return true;
}

} // namespace IniTaskFile
