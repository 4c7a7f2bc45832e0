// The output-profile catalogue over the shipped profiles, per edition
// family, and its combo-box helpers against the task settings.

#include "EditionSwitch.h"
#include "TestEnv.h"
#include "XPref_Task.h"
#include "XProfileModel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The text the tests expect on the catalogue's last entry, the one with the empty id. It is
// compared literally, so a new wording in the model needs the same change here.
const QString SourceFormat = QStringLiteral("Same Format as Source (Do not convert)");

// Goes through both memory and the store, so the id is seen by a model built afterwards and also
// survives a later load().
void setStoredProfileId(const QString& id)
{
    XPref_Task* task = XPref_Task::instance();
    task->setProfileId(id);
    task->save();
}

// The ids in item order. The source format item shows up as an empty string, which lets callers
// compare the result directly with the model's ids().
QStringList comboIds(const QComboBox& combo)
{
    QStringList ids;
    for (int i = 0; i < combo.count(); ++i)
        ids << combo.itemData(i, Qt::UserRole).toString();
    return ids;
}

} // namespace

// The task settings and the edition are shared by the whole process, so each test puts them in
// place first and builds its own model afterwards.
class TestXProfileModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so a profile
    // saved by one row does not reach the next.
    void init()
    {
        switchEdition(QStringLiteral("videoconverter"));
        // An empty id stored this way counts as nothing chosen, and the model then answers "ipod".
        // Choosing the source format goes through the model's setCurrentProfileId() instead.
        setStoredProfileId(QString());
    }

    // The expected ids are in catalogue order, since the test compares order as well as content.
    // The source format entry is left out here and appended by the test.
    void editionFamilies_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<QStringList>("expected");
        const QStringList all = {
            "ipod",          "ipod_mpeg4",    "ipod_h264_640", "iPhone_h264",  "iPhone_h264_tv", "iPhone_mpeg4",
            "iPhone_mpeg4_tv", "iphone4_h264", "iphone4_mpeg4", "iPad_h264",   "iPad_h264_hd",  "iPad_mpeg4",
            "AppleTV_h264",  "psp_mpeg4",     "psph264",       "psph264_mini", "psph264_tv",    "psph264ext",
            "ps3h264",       "ps3h264_hd",    "ps3divx",       "ps3divx_hd",   "ps3mpeg2",      "ps3mpeg2_hd",
            "ps3mpeg2_hd_ts", "ps3wmv",       "ps3wmv_hd",     "ps3xvid",      "ps3xvid_hd",    "Xbox_wmv",
            "zune_wmv",      "BlackBerry_mp4", "mp4",          "mp4_mpeg4",    "wmv",           "mpeg2",
            "xvid",          "divx",          "mov",           "3gpp2",        "mp3",           "wav",
            "mp2"};
        QTest::newRow("no family") << "videoconverter" << all;
        QTest::newRow("download only") << "youtubedownloader" << all;
        // A family does not follow the id prefixes: this one has iPhone profiles but no iPad ones,
        // and ps3h264_hd without ps3h264. That is why the lists are spelt out.
        QTest::newRow("ipod") << "ipodconverter"
                              << QStringList{"ipod",          "ipod_mpeg4",    "ipod_h264_640", "iPhone_h264",
                                             "iPhone_h264_tv", "iPhone_mpeg4", "iPhone_mpeg4_tv", "iphone4_h264",
                                             "iphone4_mpeg4", "psp_mpeg4",     "ps3h264_hd",    "ps3mpeg2",
                                             "ps3mpeg2_hd",   "ps3mpeg2_hd_ts", "ps3wmv",       "ps3wmv_hd",
                                             "ps3xvid",       "ps3xvid_hd",    "mp4",           "mp4_mpeg4",
                                             "mp3",           "wav",           "mp2"};
        QTest::newRow("audio") << "mp3converter" << QStringList{"mp3", "wav", "mp2"};
        // This family lacks "ipod", the default id, so the later tests use this edition to see
        // what happens when the default is not on offer.
        QTest::newRow("psp") << "pspconverter"
                             << QStringList{"psp_mpeg4",  "psph264",     "psph264_mini", "psph264_tv",  "ps3h264",
                                            "ps3h264_hd", "ps3divx",     "ps3divx_hd",   "ps3mpeg2",    "ps3mpeg2_hd",
                                            "ps3mpeg2_hd_ts", "ps3wmv",  "ps3wmv_hd",    "ps3xvid",     "ps3xvid_hd"};
        QTest::newRow("iphone") << "iphoneconverter"
                                << QStringList{"iPhone_h264",  "iPhone_h264_tv", "iPhone_mpeg4", "iPhone_mpeg4_tv",
                                               "iphone4_h264", "iphone4_mpeg4",  "mp3",          "wav"};
        QTest::newRow("ipad") << "ipadconverter"
                              << QStringList{"iPad_h264", "iPad_h264_hd", "iPad_mpeg4", "mp3", "wav"};
    }
    void editionFamilies()
    {
        QFETCH(QString, codename);
        QFETCH(QStringList, expected);
        switchEdition(codename);
        XProfileModel model;
        // The source format closes the list in each edition. For the audio row the ids are "mp3",
        // "wav", "mp2" and the empty string, four in all.
        QCOMPARE(model.ids(), expected + QStringList{QString()});
        // ids(), names() and shortNames() run in parallel: one index means the same profile in all
        // three.
        QCOMPARE(model.names().size(), model.ids().size());
        QCOMPARE(model.shortNames().size(), model.ids().size());
        QCOMPARE(model.names().last(), SourceFormat);
        QCOMPARE(model.shortNames().last(), SourceFormat);
        // The empty id is a known entry with a name of its own, unlike an unknown id, which gives
        // an empty name.
        QCOMPARE(model.profileShortName(QString()), SourceFormat);
        // Stops before the last entry, so with four ids it checks indexes 0 to 2. Real profiles
        // need both names, and none may carry the source format's text.
        for (int i = 0; i + 1 < model.ids().size(); ++i) {
            QVERIFY(!model.names().at(i).isEmpty());
            QVERIFY(!model.shortNames().at(i).isEmpty());
            QVERIFY(model.names().at(i) != SourceFormat);
        }
    }

    void shortNames()
    {
        XProfileModel model;
        QCOMPARE(model.profileShortName("ipod"), QString("iPod"));
        QCOMPARE(model.profileShortName("ps3divx"), QString("DivX"));
        // Ids are matched with their case: "IPOD" is as unknown as "nosuch", and both give an
        // empty name rather than a fallback.
        QCOMPARE(model.profileShortName("IPOD"), QString());
        QCOMPARE(model.profileShortName("nosuch"), QString());
    }

    void currentIdFromSettings()
    {
        // init() left nothing chosen, so this model has to fall back to the default id.
        XProfileModel defaults;
        QCOMPARE(defaults.currentProfileId(), XProfileModel::DefaultProfileId);
        QCOMPARE(XProfileModel::DefaultProfileId, QString("ipod"));
        setStoredProfileId("mp4");
        XProfileModel stored;
        QCOMPARE(stored.currentProfileId(), QString("mp4"));
    }

    // The choice not to convert is a choice, not a missing one: a restart
    // keeps it. New tasks get the same profile the combo boxes preselect,
    // one the edition offers.
    void currentIdAfterARestart_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<QString>("chosen"); // "-": nothing chosen
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing chosen") << "videoconverter" << "-" << "ipod";
        QTest::newRow("profile chosen") << "videoconverter" << "mov" << "mov";
        QTest::newRow("source format chosen") << "videoconverter" << "" << "";
        // The default "ipod" is missing from this family, so its first profile takes over, both as
        // the current id and for new tasks.
        QTest::newRow("default left out by the family") << "pspconverter" << "-" << "psp_mpeg4";
        // Holds the same values as the "profile chosen" row. Only the tag sets it apart, and the
        // test compares that tag, so renaming it here alone would drop the extra step.
        QTest::newRow("source format, then a profile") << "videoconverter" << "mov" << "mov";
    }
    // Plays a restart within one process: a first model makes the choice, the settings are reset
    // and loaded again, and a second model must come to the expected id.
    void currentIdAfterARestart()
    {
        QFETCH(QString, codename);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        switchEdition(codename);
        // Saving the defaults clears the stored choice, so the "-" rows really start with nothing
        // chosen.
        XPref_Task::instance()->restoreDefaults();
        XPref_Task::instance()->save();
        {
            XProfileModel model;
            if (QTest::currentDataTag() == QByteArray("source format, then a profile"))
                model.setCurrentProfileId(QString());
            // The marker is "-" because an empty string is itself a valid choice, that of the
            // source format.
            if (chosen != QLatin1String("-"))
                model.setCurrentProfileId(chosen);
        }
        // Wipes the choice from memory, so what the second model sees can only have come from the
        // store through load().
        XPref_Task::instance()->restoreDefaults();
        XPref_Task::instance()->load();
        XProfileModel restarted;
        QCOMPARE(restarted.currentProfileId(), expected);
        QCOMPARE(restarted.profileForNewTasks(), expected);
    }

    void fillComboBox_data()
    {
        QTest::addColumn<QString>("codename");
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<bool>("withSourceFormat");
        QTest::addColumn<QString>("selected");
        QTest::newRow("default id present") << "videoconverter" << "" << true << "ipod";
        QTest::newRow("stored id") << "videoconverter" << "mov" << false << "mov";
        QTest::newRow("default left out by the family: first item") << "pspconverter" << "" << false << "psp_mpeg4";
        // Same stored id as the first row, but here the test picks the source format through the
        // model, so the empty id must stay selected instead of giving way to "ipod".
        QTest::newRow("stored source format") << "videoconverter" << "" << true << "";
    }
    void fillComboBox()
    {
        QFETCH(QString, codename);
        QFETCH(QString, storedId);
        QFETCH(bool, withSourceFormat);
        QFETCH(QString, selected);
        // Edition and stored id have to be in place before the model is built, as it takes both
        // from there.
        switchEdition(codename);
        setStoredProfileId(storedId);
        XProfileModel model;
        if (QTest::currentDataTag() == QByteArray("stored source format"))
            model.setCurrentProfileId(QString());
        QComboBox combo;
        model.fillComboBox(&combo, withSourceFormat);
        // The source format is the last id, so a combo box without it must hold the same list less
        // its final entry.
        QStringList expectedIds = model.ids();
        if (!withSourceFormat)
            expectedIds.removeLast();
        QCOMPARE(comboIds(combo), expectedIds);
        QCOMPARE(combo.findText(SourceFormat) >= 0, withSourceFormat);
        if (withSourceFormat)
            QCOMPARE(combo.itemText(combo.count() - 1), SourceFormat);
        // For the pspconverter row the default id has no item, and the first one, psp_mpeg4, is
        // selected instead.
        QCOMPARE(comboCurrentData(&combo), selected);
        for (int i = 0; i < combo.count(); ++i) {
            QVERIFY(combo.itemIcon(i).isNull());
            // Holds with and without the source format item: it comes last, so leaving it out
            // shifts no other index.
            QCOMPARE(combo.itemText(i), model.names().at(i));
        }
        // A change may be reported only if the preselected id differs from the model's current
        // one. The reverse is not checked: a differing preselection may go unreported.
        QVERIFY(!model.isComboSelectionChanged(&combo) || selected != model.currentProfileId());
    }

    // Follows the choice all the way: combo box, model, one change signal, and the saved settings.
    void applyingTheSourceFormatStoresNoProfile()
    {
        setStoredProfileId("mp4");
        XProfileModel model;
        QComboBox combo;
        model.fillComboBox(&combo, true);
        QVERIFY(!model.isComboSelectionChanged(&combo));
        // The box was filled with the source format, so its last item is that entry.
        combo.setCurrentIndex(combo.count() - 1);
        QVERIFY(model.isComboSelectionChanged(&combo));

        // Created after the setup, so the count covers only what applyComboSelection() sends.
        QSignalSpy spy(XPref_Task::instance(), &XPref_Task::dataChanged);
        model.applyComboSelection(&combo);
        QCOMPARE(model.currentProfileId(), QString());
        QCOMPARE(spy.count(), 1);
        // The signal's first argument says what changed, the second carries the new id.
        QCOMPARE(spy.at(0).at(0).value<XPref_Task::DATA_CHANGED>(), XPref_Task::ProfileIdChanged);
        QCOMPARE(spy.at(0).at(1).toString(), QString());
        QVERIFY(!model.isComboSelectionChanged(&combo));

        // Saved: the store gives the empty id back.
        XPref_Task::instance()->restoreDefaults();
        XPref_Task::instance()->load();
        QCOMPARE(XPref_Task::instance()->profileId(), QString());
    }

    // The id "unsaved" is a marker left in memory. If setting the same id again led to a save, the
    // marker would reach the store and come back with load().
    void settingTheCurrentIdAgainDoesNothing()
    {
        XProfileModel model;
        XPref_Task* task = XPref_Task::instance();
        task->setProfileId("unsaved"); // in memory only
        QSignalSpy spy(task, &XPref_Task::dataChanged);
        model.setCurrentProfileId(model.currentProfileId());
        QCOMPARE(spy.count(), 0);
        task->restoreDefaults();
        task->load();
        QCOMPARE(task->profileId(), QString()); // nothing was saved
    }

    // The counterpart of the test above: the model's id does change, but the settings in memory
    // already hold it. No signal is due, yet the id still has to be saved.
    void settingsAlreadyHoldingTheIdAreSavedWithoutSignal()
    {
        XProfileModel model;
        XPref_Task* task = XPref_Task::instance();
        task->setProfileId("wmv"); // in memory, not yet saved
        QSignalSpy spy(task, &XPref_Task::dataChanged);
        model.setCurrentProfileId("wmv");
        QCOMPARE(model.currentProfileId(), QString("wmv"));
        QCOMPARE(spy.count(), 0);
        // Clears the memory first, so "wmv" can only come back if it was saved.
        task->restoreDefaults();
        task->load();
        QCOMPARE(task->profileId(), QString("wmv"));
    }

    void sourceFormatItem()
    {
        XProfileModel model;
        QComboBox combo;
        model.fillComboBox(&combo, false);
        const int profiles = combo.count();
        model.setSourceFormatItem(&combo, true);
        // Asking twice must not add a second item.
        model.setSourceFormatItem(&combo, true);
        QCOMPARE(combo.count(), profiles + 1);
        QCOMPARE(comboIds(combo).count(QString()), 1);
        QCOMPARE(combo.itemText(combo.count() - 1), SourceFormat);
        model.setSourceFormatItem(&combo, false);
        QCOMPARE(combo.count(), profiles);
        QCOMPARE(comboIds(combo).count(QString()), 0);
        // With the item already gone, removing it again must not take the last real profile
        // instead.
        model.setSourceFormatItem(&combo, false);
        QCOMPARE(combo.count(), profiles);
    }

    void missingProfilesFolderLeavesTheSourceFormat()
    {
        QTemporaryDir empty;
        const QByteArray saved = qgetenv("CLIPFETCH_APP_DIR");
        // The program folder points to an empty directory only while the model is built. It is put
        // back before the first check, because a failing QCOMPARE returns at once and would leave
        // later tests without profiles.
        qputenv("CLIPFETCH_APP_DIR", empty.path().toUtf8());
        XProfileModel model;
        qputenv("CLIPFETCH_APP_DIR", saved);
        QCOMPARE(model.ids(), QStringList{QString()});
        QCOMPARE(model.names(), QStringList{SourceFormat});
        QComboBox combo;
        model.fillComboBox(&combo, false);
        // Even the source format is left out here, so the box is empty and its current data reads
        // as an empty string.
        QCOMPARE(combo.count(), 0);
        QCOMPARE(comboCurrentData(&combo), QString());
    }

    void instanceIsOne()
    {
        QVERIFY(XProfileModel::instance());
        QCOMPARE(XProfileModel::instance(), XProfileModel::instance());
    }
};

// The application object comes first, since combo boxes need one. The framework is reset before
// any test touches the settings.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestEnv::resetFramework();
    TestXProfileModel t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_xprofilemodel.moc"
