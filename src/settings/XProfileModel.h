#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;

// The output profiles the user can choose for a download or a conversion:
// the edition's profile family from the profile library, in its order,
// followed by the "do not convert" entry whose id is empty. Holds the
// profile preselected in every profile combo box and keeps it in step with
// the task settings.
class XProfileModel : public QObject
{
public:
    // Used as current profile while the task settings hold none.
    static const QString DefaultProfileId;

    // The program's one catalogue, built on first use.
    static XProfileModel* instance();

    // Builds a catalogue from the Profiles folder beside the program for
    // the current edition (instance() holds the program's; tests make
    // their own after switching editions).
    XProfileModel();

    QString currentProfileId() const { return m_currentProfileId; }
    // The profile a new task gets without being asked: the one the task
    // settings hold, else the one the user chose not to convert with (""),
    // else the default, or the edition's first when it leaves that out.
    QString profileForNewTasks() const;
    void setCurrentProfileId(const QString& id);
    QString profileShortName(const QString& id) const;

    void fillComboBox(QComboBox* combo, bool withSourceFormat = true) const;
    void applyComboSelection(QComboBox* combo);
    bool isComboSelectionChanged(QComboBox* combo) const;
    void setSourceFormatItem(QComboBox* combo, bool append) const;

    QStringList ids() const { return m_ids; }
    QStringList names() const { return m_names; }
    QStringList shortNames() const { return m_shortNames; }

private:
    QStringList m_ids;
    QStringList m_names;
    QStringList m_shortNames;
    QString m_currentProfileId;
};

// The text of the selected item's profile id (Qt::UserRole).
QString comboCurrentData(QComboBox* combo);
