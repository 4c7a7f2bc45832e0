/*
 * Tests how four settings objects and a set of free UI state functions read, repair, save and
 * announce their values over one shared key store. The settings objects are singletons that
 * outlive a single test, so init() empties the store and resets their fields before a test body
 * runs. A test then puts raw values into the store or calls setters, runs load() or save(), and
 * compares the getters, the stored values or a signal spy. To imitate a restart, tests call sync()
 * to write the file and then OxPref::resetForTesting(), in that order, so that later reads come
 * from what reached the disk.
 */
#include "Ox.h"
#include "OxPref.h"
#include "PasswordCipher.h"
#include "TestEnv.h"
#include "XPrefUiState.h"
#include "XPref_General.h"
#include "XPref_Network.h"
#include "XPref_Task.h"
#include "XPref_VideoWebSite.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {
OxPref* store() { return OxPref::instance(); }

// Writes a raw value straight into the store, past the settings objects. That lets a test plant
// input their setters might not produce, such as text under a number key. A settings object sees
// it after its next load().
void put(const char* key, const QVariant& value) { store()->setValue(QLatin1String(key), value, false); }
// A missing key gives a null QVariant, which tests use to prove that nothing was written.
QVariant get(const char* key) { return store()->value(QLatin1String(key)); }

// Reads the store file from disk, as another process would.
QByteArray fileOnDisk() {
    // A file that cannot be opened gives an empty array, so a check that expects some text in it
    // fails.
    QFile f(store()->filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using IntField = std::function<int()>;
// Maps a field name from a data row to a getter of the task settings. The returned function reads
// the field when it is called, not when it is looked up, so the table can be built once and still
// give current values after a later load().
IntField taskField(const QString& name)
{
    XPref_Task* t = XPref_Task::instance();
    // Built on the first call and kept for the whole run. The lambdas hold the pointer from that
    // first call, so this relies on XPref_Task::instance() returning the same object each time.
    static const QHash<QString, IntField> fields = {
        {QStringLiteral("startedFlag"), [t] { return t->startedFlag(); }},
        {QStringLiteral("maxDownloadNum"), [t] { return t->maxDownloadNum(); }},
        {QStringLiteral("globalSpeed"), [t] { return t->globalSpeed(); }},
        {QStringLiteral("partsNum"), [t] { return t->partsNum(); }},
        {QStringLiteral("cacheSize"), [t] { return t->cacheSize(); }},
        {QStringLiteral("diskLimitWriteSize"), [t] { return t->diskLimitWriteSize(); }},
        {QStringLiteral("maxConvertNum"), [t] { return t->maxConvertNum(); }},
        {QStringLiteral("convertPriorLevel"), [t] { return t->convertPriorLevel(); }},
    };
    // An unknown name gives an empty function. Calling one throws std::bad_function_call, so the
    // caller has to test it first.
    return fields.value(name);
}
}

// Qt Test runs initTestCase() once, then calls init() before each test function and again before
// each row of a data-driven one. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class TestXPref : public QObject
{
    Q_OBJECT
private slots:
    // Runs before any settings object exists: building each one loads the store.
    void initTestCase()
    {
        TestEnv::resetFramework();
        // These values must be in the store before the first instance() call below, because
        // construction is what loads them. They mix values to be taken as they are (false, 4096, a
        // host name) with ones to be replaced: an empty temp path becomes the default folder, 0
        // downloads becomes 3 and an empty port becomes 80.
        put("Pref_General_ShowDropZone", false);
        put("Pref_General_TempPath", QString());
        put("Pref_Task_MaxDownloadNum", 0);
        put("Pref_Task_CacheSize", 4096);
        put("Pref_Network_ProxyPort", QString());
        put("Pref_Network_ProxyHost", QStringLiteral("proxy.local"));
        put("Pref_VideoWeb_User_0", QStringLiteral("first"));
        QCOMPARE(XPref_General::instance()->showDropZone(), false);
        QCOMPARE(XPref_General::instance()->tempPath(), Ox::outputPath() + QStringLiteral("/temp"));
        QCOMPARE(XPref_Task::instance()->maxDownloadNum(), 3);
        QCOMPARE(XPref_Task::instance()->cacheSize(), 4096);
        QCOMPARE(XPref_Network::instance()->proxyPort(), QStringLiteral("80"));
        QCOMPARE(XPref_Network::instance()->proxyHost(), QStringLiteral("proxy.local"));
        QCOMPARE(XPref_VideoWebSite::instance()->user(0), QStringLiteral("first"));
    }

    // Gives each test the same start: an empty store, on disk too, and default fields. The store
    // is cleared before the video site object is reset, because that object is reset by load() and
    // would otherwise pick up the accounts of the previous test.
    void init()
    {
        TestEnv::resetFramework();
        store()->remove(QString()); // every key
        store()->sync();
        XPref_General::instance()->restoreDefaults();
        XPref_Task::instance()->restoreDefaults();
        XPref_Network::instance()->restoreDefaults();
        XPref_VideoWebSite::instance()->load();
    }

    // Loads from the empty store, so the values compared here are what a first start without any
    // saved settings sees. Other tests lean on them, for example on showDropZone being true and
    // autoUpdatePeriod being 0.
    void generalDefaults()
    {
        XPref_General* g = XPref_General::instance();
        g->load();
        QCOMPARE(g->autoRun(), false);
        QCOMPARE(g->autoHide(), false);
        QCOMPARE(g->autoTask(), true);
        QCOMPARE(g->showDropZone(), true);
        QCOMPARE(g->showTipWindow(), true);
        QCOMPARE(g->autoDelTemp(), false);
        QCOMPARE(g->autoUpdate(), true);
        QCOMPARE(g->autoUpdatePeriod(), 0);
        QCOMPARE(g->tempPath(), Ox::outputPath() + QStringLiteral("/temp"));
        QCOMPARE(g->privateTempPath(), Ox::tempPath());
        QCOMPARE(g->trxPath(), Ox::programDir());
        QCOMPARE(g->profilePath(), Ox::programDir() + QStringLiteral("/Profiles"));
        QCOMPARE(QDir(g->trxPath()), QDir(TestEnv::appDir()));
    }

    // Each row stores one value under one key and names the field it should reach. Other keys stay
    // missing, so a row tests its own conversion alone.
    void generalLoad_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("autoRun on") << QByteArray("Pref_General_AutoRun") << QVariant(true) << "autoRun" << QVariant(true);
        QTest::newRow("autoTask off") << QByteArray("Pref_General_AutoTask") << QVariant(false) << "autoTask" << QVariant(false);
        QTest::newRow("autoTask as text") << QByteArray("Pref_General_AutoTask") << QVariant("false") << "autoTask" << QVariant(false);
        QTest::newRow("showDropZone 0") << QByteArray("Pref_General_ShowDropZone") << QVariant(0) << "showDropZone" << QVariant(false);
        // Unknown text reads as false, although the default of this flag is true.
        // QVariant::toBool() would give true for such a string, since it treats just empty text,
        // "0" and "false" as false, so load() cannot rely on it alone here.
        QTest::newRow("tip window junk") << QByteArray("Pref_General_ShowTipWindow") << QVariant("junk") << "showTipWindow" << QVariant(false);
        QTest::newRow("autoDelTemp on") << QByteArray("Pref_General_AutoDelTemp") << QVariant(true) << "autoDelTemp" << QVariant(true);
        QTest::newRow("autoUpdate off") << QByteArray("Pref_General_AutoUpdate") << QVariant(false) << "autoUpdate" << QVariant(false);
        QTest::newRow("period 2") << QByteArray("Pref_General_AutoUpdatePeriod") << QVariant(2) << "autoUpdatePeriod" << QVariant(2);
        QTest::newRow("period junk") << QByteArray("Pref_General_AutoUpdatePeriod") << QVariant("x") << "autoUpdatePeriod" << QVariant(0);
        QTest::newRow("temp path") << QByteArray("Pref_General_TempPath") << QVariant("/t/tmp") << "tempPath" << QVariant("/t/tmp");
        QTest::newRow("empty temp path") << QByteArray("Pref_General_TempPath") << QVariant("") << "tempPath"
                                         << QVariant(Ox::outputPath() + QStringLiteral("/temp"));
        QTest::newRow("private temp") << QByteArray("Pref_General_PrivateTempPath") << QVariant("/p") << "privateTempPath" << QVariant("/p");
        QTest::newRow("trx path") << QByteArray("Pref_General_TrxPath") << QVariant("/opt/trx") << "trxPath" << QVariant("/opt/trx");
        QTest::newRow("empty profiles") << QByteArray("Pref_General_ProfilePath") << QVariant("") << "profilePath"
                                        << QVariant(Ox::programDir() + QStringLiteral("/Profiles"));
    }
    void generalLoad()
    {
        QFETCH(QByteArray, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        put(key.constData(), stored);
        // Through the file, as the next start reads it.
        store()->sync();
        OxPref::resetForTesting();
        XPref_General* g = XPref_General::instance();
        g->load();
        // A snapshot of the fields, so it has to be built after load().
        const QHash<QString, QVariant> fields = {
            {"autoRun", g->autoRun()}, {"autoTask", g->autoTask()}, {"showDropZone", g->showDropZone()},
            {"showTipWindow", g->showTipWindow()}, {"autoDelTemp", g->autoDelTemp()}, {"autoUpdate", g->autoUpdate()},
            {"autoUpdatePeriod", g->autoUpdatePeriod()}, {"tempPath", g->tempPath()},
            {"privateTempPath", g->privateTempPath()}, {"trxPath", g->trxPath()}, {"profilePath", g->profilePath()},
        };
        // A misspelt field name in a row would otherwise yield an invalid QVariant and a confusing
        // mismatch in the comparison.
        QVERIFY(fields.contains(field));
        QCOMPARE(fields.value(field), expected);
    }

    // The store is empty here, so whatever the fields hold after load() comes from its handling of
    // missing keys. The setters first move each field off its default; without that, a reset field
    // and an untouched one would look the same.
    void generalLoadResetsFlagsFirst()
    {
        XPref_General* g = XPref_General::instance();
        g->setAutoRun(true);
        g->setAutoTask(false);
        g->setTempPath(QStringLiteral("/kept"));
        g->load();
        // Missing flag keys read as their defaults, a missing folder keeps the field.
        QCOMPARE(g->autoRun(), false);
        // The reset goes to the default of each flag, not to false throughout: autoTask returns to
        // true while autoRun returns to false.
        QCOMPARE(g->autoTask(), true);
        QCOMPARE(g->tempPath(), QStringLiteral("/kept"));
    }

    // Every value set here differs from its default, so a field that save() or load() skipped
    // would show up as its default in the comparisons.
    void generalSaveLoadRoundTrip()
    {
        XPref_General* g = XPref_General::instance();
        g->setAutoRun(true);
        g->setAutoHide(true);
        g->setAutoTask(false);
        g->setShowDropZone(false);
        g->setShowTipWindow(false);
        g->setAutoDelTemp(true);
        g->setAutoUpdate(false);
        g->setAutoUpdatePeriod(1);
        g->setTempPath(QStringLiteral("/a"));
        g->setPrivateTempPath(QStringLiteral("/b"));
        g->setTrxPath(QStringLiteral("/c"));
        g->setProfilePath(QStringLiteral("/d"));
        g->save();
        store()->sync();
        OxPref::resetForTesting();
        // Wipes the fields before loading. A missing folder key leaves its field alone, so without
        // this step a path that save() had dropped would still compare equal from memory.
        g->restoreDefaults();
        g->load();
        QCOMPARE(g->autoRun(), true);
        QCOMPARE(g->autoHide(), true);
        QCOMPARE(g->autoTask(), false);
        QCOMPARE(g->showDropZone(), false);
        QCOMPARE(g->showTipWindow(), false);
        QCOMPARE(g->autoDelTemp(), true);
        QCOMPARE(g->autoUpdate(), false);
        QCOMPARE(g->autoUpdatePeriod(), 1);
        QCOMPARE(g->tempPath(), QStringLiteral("/a"));
        QCOMPARE(g->privateTempPath(), QStringLiteral("/b"));
        QCOMPARE(g->trxPath(), QStringLiteral("/c"));
        QCOMPARE(g->profilePath(), QStringLiteral("/d"));
    }

    // Of the setters tried here, the one for the drop zone reports a change, and then just when
    // the value differs. Setting true over the default true is silent; setting false emits once,
    // with the change code and the new value as arguments.
    void generalOnlyDropZoneEmits()
    {
        XPref_General* g = XPref_General::instance();
        QSignalSpy spy(g, &XPref_General::dataChanged);
        g->setShowDropZone(true); // unchanged
        g->setAutoRun(true);
        g->setShowTipWindow(false);
        g->setTempPath(QStringLiteral("/x"));
        QCOMPARE(spy.count(), 0);
        g->setShowDropZone(false);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<XPref_General::DATA_CHANGED>(), XPref_General::ShowDropZoneChanged);
        QCOMPARE(spy.at(0).at(1), QVariant(false));
        // The key was not saved, so load() turns the flag from false back to true. That is a real
        // change of value, yet the spy count must stay at 1.
        g->load(); // loading is silent even when it resets the flag
        QCOMPARE(g->showDropZone(), true);
        QCOMPARE(spy.count(), 1);
    }

    // Neither a setter nor restoreDefaults() may touch the store; writing is left to save(). The
    // null check works because init() removed the key beforehand.
    void generalSavesNothingUntilAsked()
    {
        XPref_General::instance()->setAutoRun(true);
        XPref_General::instance()->restoreDefaults();
        QVERIFY(get("Pref_General_AutoRun").isNull());
    }

    // The rows pin down a separate repair rule for each number. Downloads of 0, -2 or unreadable
    // text become 3, but for speed 0 becomes -1 while -5 is kept. Priority accepts 0 and has no
    // cap at 7, so one shared "must be positive" check would break these rows.
    void taskLoad_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("expected");
        QTest::newRow("downloads 0 -> 3") << QByteArray("Pref_Task_MaxDownloadNum") << QVariant(0) << "maxDownloadNum" << 3;
        QTest::newRow("downloads -2 -> 3") << QByteArray("Pref_Task_MaxDownloadNum") << QVariant(-2) << "maxDownloadNum" << 3;
        QTest::newRow("downloads junk -> 3") << QByteArray("Pref_Task_MaxDownloadNum") << QVariant("many") << "maxDownloadNum" << 3;
        QTest::newRow("downloads 5") << QByteArray("Pref_Task_MaxDownloadNum") << QVariant(5) << "maxDownloadNum" << 5;
        QTest::newRow("speed 0 -> -1") << QByteArray("Pref_Task_GlobalSpeed") << QVariant(0) << "globalSpeed" << -1;
        QTest::newRow("speed -5 stays") << QByteArray("Pref_Task_GlobalSpeed") << QVariant(-5) << "globalSpeed" << -5;
        QTest::newRow("speed 200") << QByteArray("Pref_Task_GlobalSpeed") << QVariant("200") << "globalSpeed" << 200;
        QTest::newRow("parts 0 -> 1") << QByteArray("Pref_Task_PartsNum") << QVariant(0) << "partsNum" << 1;
        QTest::newRow("parts 4") << QByteArray("Pref_Task_PartsNum") << QVariant(4) << "partsNum" << 4;
        QTest::newRow("cache 0 -> 2048") << QByteArray("Pref_Task_CacheSize") << QVariant(0) << "cacheSize" << 2048;
        QTest::newRow("cache 4096") << QByteArray("Pref_Task_CacheSize") << QVariant(4096) << "cacheSize" << 4096;
        // A limit of 0 or -1 is ignored and the field keeps what it had, which is the 10 that
        // init() restored.
        QTest::newRow("disk limit 0 keeps 10") << QByteArray("Pref_Task_DiskLimitWriteSize") << QVariant(0) << "diskLimitWriteSize" << 10;
        QTest::newRow("disk limit -1 keeps 10") << QByteArray("Pref_Task_DiskLimitWriteSize") << QVariant(-1) << "diskLimitWriteSize" << 10;
        QTest::newRow("disk limit 50") << QByteArray("Pref_Task_DiskLimitWriteSize") << QVariant(50) << "diskLimitWriteSize" << 50;
        QTest::newRow("converts 0 -> 1") << QByteArray("Pref_Task_MaxConvertNum") << QVariant(0) << "maxConvertNum" << 1;
        QTest::newRow("converts 2") << QByteArray("Pref_Task_MaxConvertNum") << QVariant(2) << "maxConvertNum" << 2;
        QTest::newRow("priority 0 taken") << QByteArray("Pref_Task_ConvertPriorLevel") << QVariant(0) << "convertPriorLevel" << 0;
        QTest::newRow("priority 7 unlimited") << QByteArray("Pref_Task_ConvertPriorLevel") << QVariant(7) << "convertPriorLevel" << 7;
        QTest::newRow("started flag 2") << QByteArray("Pref_Task_StartedFlag") << QVariant(2) << "startedFlag" << 2;
    }
    void taskLoad()
    {
        QFETCH(QByteArray, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(int, expected);
        put(key.constData(), stored);
        store()->sync();
        OxPref::resetForTesting();
        XPref_Task::instance()->load();
        const IntField read = taskField(field);
        // Catches a row whose field name is missing from the table in taskField(), before the
        // empty function is called.
        QVERIFY(read);
        QCOMPARE(read(), expected);
        // Repairs stay in memory; the store keeps what it had.
        QCOMPARE(get(key.constData()).toString(), stored.toString());
    }

    // restoreDefaults() ran in init() and load() now runs on an empty store, so this also checks
    // that missing keys do not disturb the defaults.
    void taskDefaultsAndMissingKeys()
    {
        XPref_Task* t = XPref_Task::instance();
        t->load();
        QCOMPARE(t->savePath(), Ox::outputPath());
        QCOMPARE(t->profileId(), QString());
        QCOMPARE(t->startedFlag(), 0);
        QCOMPARE(t->maxDownloadNum(), 3);
        QCOMPARE(t->globalSpeed(), -1);
        QCOMPARE(t->partsNum(), 1);
        QCOMPARE(t->cacheSize(), 2048);
        QCOMPARE(t->diskLimitWriteSize(), 10);
        QCOMPARE(t->maxConvertNum(), 1);
        QCOMPARE(t->convertPriorLevel(), 1);
    }

    // Empty text is treated differently by the two fields. An empty save path is replaced by the
    // default output folder, even though the field held another path, while an empty profile id
    // leaves the field as it was. Both fields are set before load() to make that difference
    // visible.
    void taskTextRules()
    {
        XPref_Task* t = XPref_Task::instance();
        put("Pref_Task_SavePath", QString());
        put("Pref_Task_ProfileId", QString());
        t->setProfileId(QStringLiteral("psp-1"));
        t->setSavePath(QStringLiteral("/elsewhere"));
        t->load();
        QCOMPARE(t->savePath(), Ox::outputPath());
        QCOMPARE(t->profileId(), QStringLiteral("psp-1")); // an empty id leaves the field
        put("Pref_Task_SavePath", QStringLiteral("/s"));
        put("Pref_Task_ProfileId", QStringLiteral("mp4-2"));
        t->load();
        QCOMPARE(t->savePath(), QStringLiteral("/s"));
        QCOMPARE(t->profileId(), QStringLiteral("mp4-2"));
    }

    // The values all differ from the defaults. Priority 0 matters most: its default is 1, so a
    // save or load that took zero for "not set" would bring back 1.
    void taskSaveLoadRoundTrip()
    {
        XPref_Task* t = XPref_Task::instance();
        t->setSavePath(QStringLiteral("/v"));
        t->setProfileId(QStringLiteral("ipod-3"));
        t->setStartedFlag(1);
        t->setMaxDownloadNum(6);
        t->setGlobalSpeed(128);
        t->setPartsNum(2);
        t->setCacheSize(8192);
        t->setDiskLimitWriteSize(25);
        t->setMaxConvertNum(2);
        t->setConvertPriorLevel(0);
        t->save();
        store()->sync();
        OxPref::resetForTesting();
        // Removes the saved values from memory, so that the comparisons below depend on what
        // load() finds in the reopened store.
        t->restoreDefaults();
        t->load();
        QCOMPARE(t->savePath(), QStringLiteral("/v"));
        QCOMPARE(t->profileId(), QStringLiteral("ipod-3"));
        QCOMPARE(t->startedFlag(), 1);
        QCOMPARE(t->maxDownloadNum(), 6);
        QCOMPARE(t->globalSpeed(), 128);
        QCOMPARE(t->partsNum(), 2);
        QCOMPARE(t->cacheSize(), 8192);
        QCOMPARE(t->diskLimitWriteSize(), 25);
        QCOMPARE(t->maxConvertNum(), 2);
        QCOMPARE(t->convertPriorLevel(), 0);
    }

    // The "same" rows repeat the value the field already has after init() and load(), such as 3
    // downloads or speed -1, and expect silence. The "never" rows use a value that differs from
    // the default, such as cache size 1 against 2048, so there the silence is a property of the
    // setter and not of an unchanged value.
    void taskSignals_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("code"); // -1: silent
        QTest::newRow("save path") << "savePath" << QVariant("/new") << int(XPref_Task::SavePathChanged);
        QTest::newRow("same save path") << "savePath" << QVariant(Ox::outputPath()) << -1;
        QTest::newRow("profile") << "profileId" << QVariant("psp") << int(XPref_Task::ProfileIdChanged);
        QTest::newRow("same profile") << "profileId" << QVariant("") << -1;
        QTest::newRow("downloads") << "maxDownloadNum" << QVariant(4) << int(XPref_Task::MaxDownloadNumChanged);
        QTest::newRow("same downloads") << "maxDownloadNum" << QVariant(3) << -1;
        QTest::newRow("converts") << "maxConvertNum" << QVariant(2) << int(XPref_Task::MaxConvertNumChanged);
        QTest::newRow("same converts") << "maxConvertNum" << QVariant(1) << -1;
        QTest::newRow("speed") << "globalSpeed" << QVariant(64) << int(XPref_Task::GlobalSpeedChanged);
        QTest::newRow("speed unlimited again") << "globalSpeed" << QVariant(-1) << -1;
        QTest::newRow("cache never") << "cacheSize" << QVariant(1) << -1;
        QTest::newRow("started never") << "startedFlag" << QVariant(1) << -1;
        QTest::newRow("parts never") << "partsNum" << QVariant(9) << -1;
        QTest::newRow("disk never") << "diskLimitWriteSize" << QVariant(99) << -1;
        QTest::newRow("priority never") << "convertPriorLevel" << QVariant(3) << -1;
    }
    void taskSignals()
    {
        QFETCH(QString, setter);
        QFETCH(QVariant, value);
        QFETCH(int, code);
        XPref_Task* t = XPref_Task::instance();
        // Done before the spy exists, so anything load() might emit is not counted.
        t->load();
        QSignalSpy spy(t, &XPref_Task::dataChanged);
        // The lambdas refer to local variables by reference, so they may be called only while this
        // function runs.
        const QHash<QString, std::function<void()>> setters = {
            {"savePath", [&] { t->setSavePath(value.toString()); }},
            {"profileId", [&] { t->setProfileId(value.toString()); }},
            {"maxDownloadNum", [&] { t->setMaxDownloadNum(value.toInt()); }},
            {"maxConvertNum", [&] { t->setMaxConvertNum(value.toInt()); }},
            {"globalSpeed", [&] { t->setGlobalSpeed(value.toInt()); }},
            {"cacheSize", [&] { t->setCacheSize(value.toInt()); }},
            {"startedFlag", [&] { t->setStartedFlag(value.toInt()); }},
            {"partsNum", [&] { t->setPartsNum(value.toInt()); }},
            {"diskLimitWriteSize", [&] { t->setDiskLimitWriteSize(value.toInt()); }},
            {"convertPriorLevel", [&] { t->setConvertPriorLevel(value.toInt()); }},
        };
        QVERIFY(setters.contains(setter));
        setters.value(setter)();
        // A negative code marks a silent row, which works as long as the DATA_CHANGED values
        // tested here are not negative.
        if (code < 0) {
            QCOMPARE(spy.count(), 0);
            return;
        }
        QCOMPARE(spy.count(), 1);
        QCOMPARE(int(spy.at(0).at(0).value<XPref_Task::DATA_CHANGED>()), code);
        // The signal carries text for some settings and a number for others; comparing as strings
        // covers both, for example "/new" and "64".
        QCOMPARE(spy.at(0).at(1).toString(), value.toString());
        setters.value(setter)(); // the same value again
        QCOMPARE(spy.count(), 1);
    }

    void networkLoadAndDefaults_data()
    {
        QTest::addColumn<QVariant>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QVariant() << "80";
        QTest::newRow("empty") << QVariant("") << "80";
        QTest::newRow("8080") << QVariant("8080") << "8080";
        QTest::newRow("number") << QVariant(3128) << "3128";
    }
    void networkLoadAndDefaults()
    {
        QFETCH(QVariant, port);
        QFETCH(QString, expected);
        // The "missing" row carries an invalid QVariant, and the key is then left out altogether.
        // That keeps a missing port apart from an empty one, though both end up as "80".
        if (port.isValid())
            put("Pref_Network_ProxyPort", port);
        put("Pref_Network_ProxyType", QStringLiteral("socks5"));
        put("Pref_Network_ProxyHost", QStringLiteral("127.0.0.1"));
        put("Pref_Network_ProxyUser", QStringLiteral("me"));
        XPref_Network* n = XPref_Network::instance();
        n->load();
        QCOMPARE(n->proxyPort(), expected);
        QCOMPARE(n->proxyType(), QStringLiteral("socks5"));
        QCOMPARE(n->proxyHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(n->proxyUser(), QStringLiteral("me"));
        // No password was stored, and load() must give an empty one instead of failing on the
        // missing key.
        QCOMPARE(n->proxyPassword(), QString());
        n->restoreDefaults();
        QCOMPARE(n->proxyType(), QString());
        QCOMPARE(n->proxyHost(), QString());
        QCOMPARE(n->proxyPort(), QStringLiteral("80"));
        QCOMPARE(n->proxyUser(), QString());
    }

    // The field holds the plain password, while the store receives the enciphered text on save()
    // and load() turns it back. The sample mixes ASCII, an accented letter and a Chinese
    // character, so a cipher step limited to one byte per character would not return the same
    // text.
    void networkPasswordIsStoredEnciphered()
    {
        XPref_Network* n = XPref_Network::instance();
        QSignalSpy spy(n, &XPref_Network::dataChanged);
        const QString pw = QStringLiteral("s3cr\u00e9t \u5bc6");
        n->setProxyPassword(pw);
        QCOMPARE(n->proxyPassword(), pw);
        QVERIFY(get("Pref_Network_ProxyPswd").isNull()); // nothing written before save
        n->save();
        store()->sync();
        const QString stored = get("Pref_Network_ProxyPswd").toString();
        // Enciphering again has to give the same text for the same password, otherwise this
        // comparison could not hold.
        QCOMPARE(stored, PasswordCipher::encipher(pw));
        QVERIFY(!fileOnDisk().contains(pw.toUtf8()));
        // Looks for the plain ASCII start on its own, because a file format that escapes other
        // characters would hide the full password from the check above.
        QVERIFY(!fileOnDisk().contains("s3cr"));
        OxPref::resetForTesting();
        n->restoreDefaults();
        n->load();
        QCOMPARE(n->proxyPassword(), pw);
        // The spy was attached before the first setter, so the count also covers save(),
        // restoreDefaults() and load(). Listeners hear of network changes through an explicit
        // notifyDataChanged() call.
        QCOMPARE(spy.count(), 0); // setters are silent
        n->notifyDataChanged();
        QCOMPARE(spy.count(), 1);
    }

    // Accounts are addressed by their position in urls(), and the same number ends the store key:
    // site 0 uses Pref_VideoWeb_User_0 and Pref_VideoWeb_Pswd_0. The user name is stored as it is,
    // the password enciphered.
    void videoSiteAccounts()
    {
        XPref_VideoWebSite* v = XPref_VideoWebSite::instance();
        v->load();
        QCOMPARE(v->urls().size(), 1);
        QCOMPARE(v->urls().first(), QStringLiteral("https://secure.nicovideo.jp/secure/login?site=niconico"));
        QCOMPARE(v->user(0), QString());
        QCOMPARE(v->password(0), QString());

        v->setUser(QStringLiteral("me@example.org"), 0);
        v->setPassword(QStringLiteral("p\u00e4ss"), 0);
        v->save();
        QCOMPARE(get("Pref_VideoWeb_User_0").toString(), QStringLiteral("me@example.org"));
        QCOMPARE(get("Pref_VideoWeb_Pswd_0").toString(), PasswordCipher::encipher(QStringLiteral("p\u00e4ss")));
        // With one site in the list, save() must stop after index 0 and not create keys for a
        // second site.
        QVERIFY(get("Pref_VideoWeb_User_1").isNull());

        store()->sync();
        OxPref::resetForTesting();
        v->load();
        QCOMPARE(v->user(0), QStringLiteral("me@example.org"));
        QCOMPARE(v->password(0), QStringLiteral("p\u00e4ss"));
    }

    // The list has one entry, so 0 is the sole valid index. The rows try the first one past the
    // end, one below the start and one far outside.
    void videoSiteIndexOutsideTheList_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("1") << 1;
        QTest::newRow("-1") << -1;
        QTest::newRow("large") << 1000;
    }
    void videoSiteIndexOutsideTheList()
    {
        QFETCH(int, index);
        XPref_VideoWebSite* v = XPref_VideoWebSite::instance();
        // Filled first, so that a write to a bad index that landed on entry 0 would be noticed.
        // Setters must ignore a bad index without growing the list, and getters must answer it
        // with an empty string.
        v->setUser(QStringLiteral("kept"), 0);
        v->setUser(QStringLiteral("other"), index);
        v->setPassword(QStringLiteral("other"), index);
        QCOMPARE(v->user(index), QString());
        QCOMPARE(v->password(index), QString());
        QCOMPARE(v->urls().size(), 1);
        QCOMPARE(v->user(0), QStringLiteral("kept"));
        QCOMPARE(v->password(0), QString());
    }

    // The setter is silent here as well; the caller announces a change with notifyDataChanged(),
    // and the signal passes on the index it was given.
    void videoSiteNotify()
    {
        XPref_VideoWebSite* v = XPref_VideoWebSite::instance();
        QSignalSpy spy(v, &XPref_VideoWebSite::dataChanged);
        v->setUser(QStringLiteral("x"), 0);
        QCOMPARE(spy.count(), 0);
        v->notifyDataChanged(0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 0);
    }

    // These functions belong to no settings object and need no load(), so emptying the store in
    // init() is enough to bring them back to their defaults.
    void uiStateDefaults()
    {
        QCOMPARE(selectedSavePath(), QString());
        QCOMPARE(taskViewType(), 0);
        QCOMPARE(dropZonePos(), QPoint(0, 0));
        QCOMPARE(taskFinishOption(), QString());
        QCOMPARE(settingTabIndex(), 0);
        QCOMPARE(feedDialogVisible(), false);
    }

    // The two setters that write at once come first. A flush can carry other pending values with
    // it, so calling them after the view type or tab index could put those into the file and break
    // the checks for their absence.
    void uiStateRoundTripAndFlush()
    {
        // Picked folder and finish action reach the file at once; the rest
        // waits for the next sync.
        setSelectedSavePath(QStringLiteral("/picked"));
        setTaskFinishOption(QStringLiteral("actionShutdown"));
        setTaskViewType(1);
        setDropZonePos(QPoint(12, -7));
        setSettingTabIndex(4);
        setFeedDialogVisible(true);
        // Taken before sync(). The file was emptied in init(), so whatever it contains now was
        // written by the setters above.
        const QByteArray early = fileOnDisk();
        QVERIFY(early.contains("selectedSavePath=/picked"));
        QVERIFY(early.contains("TaskFinishOption=actionShutdown"));
        QVERIFY(!early.contains("TaskViewType"));
        QVERIFY(!early.contains("SettingTabIndex"));

        store()->sync();
        OxPref::resetForTesting();
        QCOMPARE(selectedSavePath(), QStringLiteral("/picked"));
        QCOMPARE(taskFinishOption(), QStringLiteral("actionShutdown"));
        QCOMPARE(taskViewType(), 1);
        // The negative coordinate checks that the sign survives the trip through the file.
        QCOMPARE(dropZonePos(), QPoint(12, -7));
        QCOMPARE(settingTabIndex(), 4);
        QCOMPARE(feedDialogVisible(), true);
    }

    // Values of the wrong kind fall back instead of failing: text that is no number gives 0 and
    // text that is no point gives (0, 0). "maybe" must read as false, although QVariant::toBool()
    // would turn it into true.
    void uiStateWrongTypes()
    {
        put("TaskViewType", QStringLiteral("table"));
        put("feedDialogVisible", QStringLiteral("maybe"));
        put("DropZonePos", QStringLiteral("left"));
        QCOMPARE(taskViewType(), 0);
        QCOMPARE(feedDialogVisible(), false);
        QCOMPARE(dropZonePos(), QPoint(0, 0));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include has to follow
// the class, because Q_OBJECT is used in a source file and the generated code needs the full
// definition.
QTEST_GUILESS_MAIN(TestXPref)
#include "tst_xpref.moc"
