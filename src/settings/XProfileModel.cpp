/*
 * Builds the list of output profiles for the edition and keeps the current choice in step with the
 * task preferences and the combo boxes. The constructor loads the profile library and fills three
 * parallel lists, in which one index means one profile. Combo items carry the profile id as their
 * data, so a selection is compared and applied by id rather than by row. A new choice goes through
 * setCurrentProfileId(), which passes it to the task preferences and saves them.
 */
#include "XProfileModel.h"

#include "EditionFlags.h"
#include "Ox.h"
#include "OxSingletons.h"
#include "XPref_Task.h"
#include "ztProfile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QVariant>

const QString XProfileModel::DefaultProfileId = QStringLiteral("ipod");

namespace {

const wchar_t* familyFilter(EditionFlags::ProfileFamily family)
{
    switch (family) {
    case EditionFlags::IPod:
        return L"~AppleTV_h264|ps3divx|ps3divx_hd|ps3h264|Xbox_wmv|3gpp2|BlackBerry_mp4|zune_wmv|wmv|mpeg2|xvid|"
               L"divx|mov|psph264|psph264_mini|psph264_tv|psph264ext|iPad_h264|iPad_h264_hd|iPad_mpeg4";
    case EditionFlags::Audio:
        return L"mp3|wav|mp2";
    case EditionFlags::Psp:
        return L"ps3divx|ps3divx_hd|ps3h264|ps3h264_hd|ps3mpeg2|ps3mpeg2_hd|ps3mpeg2_hd_ts|ps3wmv|ps3wmv_hd|"
               L"ps3xvid|ps3xvid_hd|psp_mpeg4|psph264|psph264_mini|psph264_tv";
    case EditionFlags::IPhone:
        return L"iPhone_h264|iPhone_h264_tv|iPhone_mpeg4|iPhone_mpeg4_tv|iphone4_h264|iphone4_mpeg4|wav|mp3";
    case EditionFlags::IPad:
        return L"iPad_h264|iPad_h264_hd|iPad_mpeg4|wav|mp3";
    case EditionFlags::None:
        break;
    }
    // A null result makes the constructor set no filter.
    return nullptr;
}

QString sourceFormatName()
{
    return QCoreApplication::translate("XProfileModel", "Same Format as Source (Do not convert)");
}

} // namespace

XProfileModel* XProfileModel::instance()
{
    static XProfileModel* model = nullptr;
    return OxSingletons::ensure(model, [] { return new XProfileModel; });
}

XProfileModel::XProfileModel()
    : m_currentProfileId(DefaultProfileId)
{
    ztManager* manager = ztManager::GetInstance();
    if (!EditionFlags::downloadOnly()) {
        if (const wchar_t* filter = familyFilter(EditionFlags::profileFamily()))
            manager->SetIDFilter(filter);
    }
    const std::wstring folder = (Ox::programDir() + QStringLiteral("/Profiles")).toStdWString();
    manager->Load(folder.c_str());

    for (const ztProfileInfo& info : manager->m_ProfileList) {
        // The short name comes from the profile itself, so each entry of the list is loaded once
        // by its id.
        ztProfile profile;
        profile.SetID(info.GetID().c_str());
        profile.Load(folder.c_str());
        m_ids << QString::fromStdWString(info.GetID());
        m_names << QString::fromStdWString(info.GetName());
        m_shortNames << QString::fromStdWString(profile.GetSName());
    }
    // This entry must stay last: fillComboBox() leaves it out by counting one less,
    // setSourceFormatItem() takes m_names.last(), and profileForNewTasks() takes the first id for
    // a real profile.
    m_ids << QString();
    m_names << sourceFormatName();
    m_shortNames << sourceFormatName();
    // Needs the filled lists, as profileForNewTasks() searches m_ids. The direct assignment saves
    // no preferences.
    m_currentProfileId = profileForNewTasks();
}

QString XProfileModel::profileForNewTasks() const
{
    const XPref_Task* task = XPref_Task::instance();
    // The stored id is not checked against the catalogue; if it is not listed there,
    // fillComboBox() falls back to the first item.
    if (!task->profileId().isEmpty())
        return task->profileId();
    if (task->sourceFormatChosen())
        return QString();
    // The last id is the source format's: a catalogue without profiles
    // keeps the built-in default.
    if (m_ids.size() <= 1 || m_ids.contains(DefaultProfileId))
        return DefaultProfileId;
    // At least two ids exist here, so the first one is a real profile and not the empty id.
    return m_ids.first();
}

void XProfileModel::setCurrentProfileId(const QString& id)
{
    if (id == m_currentProfileId)
        return;
    // Set before the preferences emit, so a listener that asks this model already gets the new id,
    // and a call back with the same id returns at once.
    m_currentProfileId = id;
    XPref_Task* task = XPref_Task::instance();
    // The setters emit dataChanged(ProfileIdChanged, id) for the listeners.
    if (id.isEmpty())
        task->chooseSourceFormat();
    else if (task->profileId() != id)
        task->setProfileId(id);
    task->save();
}

QString XProfileModel::profileShortName(const QString& id) const
{
    const int i = m_ids.indexOf(id);
    // An unknown id gives "", while the empty id is found and gives the source format's text.
    return i < 0 ? QString() : m_shortNames.at(i);
}

void XProfileModel::fillComboBox(QComboBox* combo, bool withSourceFormat) const
{
    if (!combo)
        return;
    // With four profiles and the source format m_ids holds 5, so leaving that entry out adds 4
    // items.
    const int count = withSourceFormat ? m_ids.size() : m_ids.size() - 1;
    // Nothing is cleared first: the items go after those the combo box already has.
    for (int i = 0; i < count; ++i)
        combo->addItem(m_names.at(i), QVariant(m_ids.at(i)));
    const int selected = combo->findData(QVariant(m_currentProfileId), Qt::UserRole, Qt::MatchExactly);
    combo->setCurrentIndex(selected >= 0 ? selected : (combo->count() > 0 ? 0 : -1));
}

void XProfileModel::applyComboSelection(QComboBox* combo)
{
    if (combo)
        setCurrentProfileId(comboCurrentData(combo));
}

bool XProfileModel::isComboSelectionChanged(QComboBox* combo) const
{
    return combo && comboCurrentData(combo) != m_currentProfileId;
}

void XProfileModel::setSourceFormatItem(QComboBox* combo, bool append) const
{
    if (!combo)
        return;
    // The first item with an empty id is taken for the source format entry. Removing it before the
    // append keeps repeated calls from adding a second one.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i, Qt::UserRole).toString().isEmpty()) {
            combo->removeItem(i);
            break;
        }
    }
    if (append)
        combo->addItem(m_names.last(), QVariant(QString()));
}

QString comboCurrentData(QComboBox* combo)
{
    if (!combo)
        return QString();
    // With nothing selected the index is -1 and the text is empty, the same as the source format's
    // id; a caller cannot tell the two apart.
    return combo->itemData(combo->currentIndex(), Qt::UserRole).toString();
}
