#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include <initializer_list>

// The text of a task file in the INI form Qt's QSettings reads and
// writes, made and read directly: QSettings takes seconds for a list of
// tens of thousands of tasks. parse() takes only text it reads exactly
// as QSettings does and refuses the rest (comments, lists, other line
// ends, escapes of its own...), which the caller then leaves to QSettings.
namespace IniTaskFile {

// The keys of one group with their values; a task has a handful, so a
// short list is quicker than a hash.
class Group
{
public:
    using Entry = QPair<QString, QVariant>;
    Group() = default;
    Group(std::initializer_list<Entry> entries) : m_entries(entries) {}

    QVariant value(const QString& key) const { return valueOf(key); }
    // For keys the code names: looked up without making a string first,
    // as a long list's read asks each group for every key.
    QVariant value(QLatin1String key) const { return valueOf(key); }
    bool contains(const QString& key) const;
    // Sets the key's value, replacing an earlier one.
    void insert(const QString& key, const QVariant& value);
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QVector<Entry>& entries() const { return m_entries; }

private:
    template <class Key>
    QVariant valueOf(const Key& key) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.first == key)
                return entry.second;
        }
        return QVariant();
    }

    QVector<Entry> m_entries;
};
using Groups = QHash<QString, Group>;

// Groups and their values, as strings; false for text outside the form
// this reader knows. Keys that replacing holds for their group are left
// out unread (a save that writes them anew needs only the others).
bool parse(const QByteArray& text, Groups* groups, const Groups* replacing = nullptr);

// The bytes QSettings writes for these groups: groups and keys by name,
// values quoted and escaped as it does. False when a value is of a type
// it does not write the same way (only text, numbers and bools are).
bool serialize(const Groups& groups, QByteArray* text);

} // namespace IniTaskFile
