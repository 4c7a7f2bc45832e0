/*
 * Checks the stored form of passwords from the bottom up: the key stream of CARACrypt, the hex
 * conversion, and PasswordCipher, which joins the two. The low-level tests build a fresh CARACrypt
 * for each run, since the object moves along its stream with each character and both directions
 * must start at the beginning. The PasswordCipher tests take their key from the framework
 * configuration, which is shared state and is reset before each test. Fixed hex strings tie the
 * results to data that has already been stored, while the round trips cover lengths, character
 * sets and cut-off points.
 */
#include "CARACrypt.h"
#include "OxConfig.h"
#include "OxPref.h"
#include "PasswordCipher.h"
#include "TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The tests expect encipher to give the same hex for "secret" as this key does, so it has to agree
// with the default cipher_key. Only the first twelve of its fourteen characters take part.
const char kKey[] = "pomu-raka-ledo";

QByteArray keyStream(const char* key, int count)
{
    CARACrypt c;
    c.setKey(key);
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // The cipher combines a character with a key byte by exclusive or, so a zero comes out as
        // the key byte itself. The same object is used throughout the loop, and each call moves it
        // one position further.
        unsigned char zero = 0;
        c.transformChar(zero);
        out.append(char(zero));
    }
    return out;
}

QByteArray transformed(const char* key, QByteArray text)
{
    CARACrypt c;
    // text is a copy, and data() detaches it from the caller's array, so the change in place stays
    // local. transformString gets no length and relies on the terminating zero that QByteArray
    // keeps after its data.
    c.transformString(key, text.data());
    return text;
}

// Empty text passes, which the empty password needs: it is stored as an empty string.
bool isLowerHex(const QString& s)
{
    for (const QChar ch : s) {
        if (!(ch.isDigit() || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'))))
            return false;
    }
    return true;
}
}

class TestCaraCrypt : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each data row as well, so a key set by keyComesFromTheConfiguration cannot reach
    // another test.
    void init() { TestEnv::resetFramework(); }

    // Values computed apart from this code from the published algorithm:
    // a change here would make every stored password unreadable.
    void knownAnswers_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("ascii") << QByteArray("secret") << QByteArray("797b6280963d");
        QTest::newRow("13 chars") << QByteArray("hunter2-proxy") << QByteArray("626b6f86963bcbd18d8a814c44");
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << QByteArray("697f671b");
    }
    void knownAnswers()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, hex);
        const QByteArray out = transformed(kKey, plain);
        QCOMPARE(toHexString(reinterpret_cast<const unsigned char*>(out.constData()), out.size()), hex);
        // These four bytes explain the start of the rows above: 's' is 73 in hex, and 73 xor 0a is
        // 79; 'e' is 65, and 65 xor 1e is 7b.
        QCOMPARE(keyStream(kKey, 4).toHex(), QByteArray("0a1e01f2"));
    }

    void transformTwiceRestoresAndKeepsLength()
    {
        QByteArray all;
        // Zero is left out because it would end the string. The other 255 values go through once.
        for (int b = 1; b < 256; ++b)
            all.append(char(b));
        const QByteArray once = transformed(kKey, all);
        QCOMPARE(once.size(), all.size());
        // A plain exclusive or would turn a byte that equals its key byte into zero and cut the
        // text short. Such a byte is left as it is, and the second pass meets the same equality
        // and leaves it again, so the text is still restored.
        QVERIFY(!once.contains('\0'));
        QVERIFY(once != all);
        QCOMPARE(transformed(kKey, once), all);
    }

    // The key is always brought to twelve characters: "abc" is repeated four times, "hello" gives
    // "hellohellohe", and a longer key is cut. In the last row the literals are split after \x80,
    // because the letters a to d that follow would otherwise be read as part of the hex escape.
    void keyIsCycledToTwelveCharacters_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::newRow("3 chars vs repeated") << QByteArray("abc") << QByteArray("abcabcabcabc");
        QTest::newRow("5 chars vs cycled") << QByteArray("hello") << QByteArray("hellohellohe");
        QTest::newRow("only 12 count") << QByteArray("abcdefghijkl") << QByteArray("abcdefghijklXYZ");
        // A character of 0x80 or more sets every bit above its own eight.
        QTest::newRow("sign extension") << QByteArray("abc\x80" "abcdabcd") << QByteArray("\xff\xff\xff\x80" "abcdabcd");
    }
    void keyIsCycledToTwelveCharacters()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        // Sixty-four bytes reach well past the twelve key characters, so the streams must agree
        // beyond their start.
        QCOMPARE(keyStream(a.constData(), 64), keyStream(b.constData(), 64));
    }

    void emptyKeyUsesTheSeeds()
    {
        const QByteArray fromEmpty = keyStream("", 32);
        // A null key and an empty key count as the same thing and give a usable stream of their
        // own.
        QCOMPARE(keyStream(nullptr, 32), fromEmpty);
        QVERIFY(fromEmpty != keyStream(kKey, 32));
        CARACrypt c;
        c.setKey(kKey);
        QCOMPARE(c.key(), kKey);
    }

    void transformBufferStopsAtItsSize()
    {
        QByteArray data("abcdef");
        CARACrypt c;
        // The size is 3 of 6, so "def" must stay untouched, while "abc" must come out just as
        // transformString makes it.
        c.transformBuffer(kKey, data.data(), 3);
        QCOMPARE(data.mid(3), QByteArray("def"));
        QCOMPARE(data.left(3), transformed(kKey, "abc"));
    }

    void toHex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("zero count") << QByteArray("ab") << 0 << QByteArray();
        QTest::newRow("negative count") << QByteArray("ab") << -3 << QByteArray();
        // The explicit length 4 is needed because the literal begins with a zero byte, which would
        // otherwise end it at once.
        QTest::newRow("lowercase, padded") << QByteArray("\x00\xff\x0a\xAB", 4) << 4 << QByteArray("00ff0aab");
        QTest::newRow("part of the bytes") << QByteArray("\x01\x02\x03") << 2 << QByteArray("0102");
    }
    void toHex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(QByteArray, hex);
        QCOMPARE(toHexString(reinterpret_cast<const unsigned char*>(bytes.constData()), count), hex);
    }

    void fromHex_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("written"); // the first capacity + 1 bytes afterwards
        const char s = '\x5a'; // sentinel
        QTest::newRow("empty") << QByteArray() << 4 << 0 << QByteArray(5, s);
        QTest::newRow("lower") << QByteArray("00ff0a") << 4 << 3 << QByteArray("\x00\xff\x0a\x5a\x5a", 5);
        QTest::newRow("upper") << QByteArray("00FF0A") << 4 << 3 << QByteArray("\x00\xff\x0a\x5a\x5a", 5);
        // "ab" makes one full byte. The lone c is written after it as 0c, but the result still
        // counts only the complete pair.
        QTest::newRow("lone last digit") << QByteArray("abc") << 4 << 1 << QByteArray("\xab\x0c\x5a\x5a\x5a", 5);
        // With room for one byte the lone digit is dropped rather than written past the capacity.
        QTest::newRow("lone digit without room") << QByteArray("abc") << 1 << 1 << QByteArray("\xab\x5a", 2);
        QTest::newRow("exactly full") << QByteArray("01020304") << 4 << 4 << QByteArray("\x01\x02\x03\x04\x5a", 5);
        // Five pairs do not fit into four bytes. The text is refused as a whole: nothing is
        // written, not even the first four.
        QTest::newRow("one pair too many") << QByteArray("0102030405") << 4 << 0 << QByteArray(5, s);
        // Digits that are not hex count as zero and do not stop the conversion, so "zz" becomes 00
        // and is included in the result.
        QTest::newRow("not hex") << QByteArray("zz41") << 4 << 2 << QByteArray("\x00\x41\x5a\x5a\x5a", 5);
    }
    void fromHex()
    {
        QFETCH(QByteArray, hex);
        QFETCH(int, capacity);
        QFETCH(int, result);
        QFETCH(QByteArray, written);
        // One byte more than the function is told about. It must still hold 5a afterwards, which
        // shows that the capacity was respected.
        QByteArray buffer(capacity + 1, '\x5a');
        QCOMPARE(fromHexString(hex, reinterpret_cast<unsigned char*>(buffer.data()), capacity), result);
        QCOMPARE(buffer, written);
    }

    void fromHexRefusesOverLongText()
    {
        QByteArray buffer(1025, '\x5a');
        // 2050 digits make 1025 bytes, one more than the capacity passed below.
        const QByteArray hex(2050, 'a');
        QCOMPARE(fromHexString(hex, reinterpret_cast<unsigned char*>(buffer.data()), 1024), 0);
        QCOMPARE(buffer, QByteArray(1025, '\x5a'));
    }

    void passwordRoundTrip_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<int>("hexLength");
        QTest::newRow("empty") << QString() << QString() << 0;
        QTest::newRow("12 chars") << QStringLiteral("abcdefghijkl") << QStringLiteral("abcdefghijkl") << 24;
        QTest::newRow("13 chars") << QStringLiteral("abcdefghijklm") << QStringLiteral("abcdefghijklm") << 26;
        QTest::newRow("blanks kept") << QStringLiteral(" pw ") << QStringLiteral(" pw ") << 8;
        QTest::newRow("latin-1") << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9") << 10;
        // The length counts UTF-8 bytes, not characters: six Cyrillic letters of 2 bytes and two
        // Chinese ones of 3 make 18 bytes, hence 36 hex digits.
        QTest::newRow("cyrillic and cjk") << QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c\u5bc6\u7801")
                                          << QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c\u5bc6\u7801") << 36;
        QTest::newRow("emoji") << QStringLiteral("pw\U0001F511") << QStringLiteral("pw\U0001F511") << 12;
        const QString max(1023, QLatin1Char('x'));
        QTest::newRow("1023 bytes") << max << max << 2046;
        QTest::newRow("1024 bytes cut") << QString(1024, QLatin1Char('x')) << max << 2046;
        QTest::newRow("far too long") << QString(5000, QLatin1Char('y')) << QString(1023, QLatin1Char('y')) << 2046;
        // 1022 ASCII bytes and then a 2-byte character: the character does not fit whole.
        const QString nearly(1022, QLatin1Char('z'));
        QTest::newRow("cut at a character") << nearly + QStringLiteral("\u00e9") << nearly << 2044;
        // The read stops at a NUL, so nothing after it is stored.
        QTest::newRow("embedded nul") << QStringLiteral("ab") + QChar(0) + QStringLiteral("secret") << QStringLiteral("ab") << 4;
    }
    void passwordRoundTrip()
    {
        QFETCH(QString, password);
        QFETCH(QString, readBack);
        QFETCH(int, hexLength);
        const QString stored = PasswordCipher::encipher(password);
        QCOMPARE(stored.size(), hexLength);
        QVERIFY(isLowerHex(stored));
        QCOMPARE(PasswordCipher::decipher(stored), readBack);
        // The same password must always give the same stored text; nothing random goes into it.
        QCOMPARE(PasswordCipher::encipher(password), stored);
        // An empty password is skipped because every string contains the empty string.
        if (!password.isEmpty())
            QVERIFY(!stored.contains(QString::fromLatin1(password.toLatin1().toHex())));
    }

    void byteEqualToKeyStreamIsStoredAsIs()
    {
        // Positions 11 and 12 of the key stream are '4' and '='.
        const QByteArray ks = keyStream(kKey, 13);
        QCOMPARE(ks.mid(11), QByteArray("4="));
        // Eleven letters fill positions 0 to 10, which puts '4' and '=' exactly where the key
        // stream has the same bytes. They are stored as 34 and 3d, their own codes, starting at
        // hex digit 22.
        const QString password = QStringLiteral("qwertyuiopa4=");
        const QString stored = PasswordCipher::encipher(password);
        QCOMPARE(stored.mid(22), QStringLiteral("343d"));
        QCOMPARE(PasswordCipher::decipher(stored), password);
    }

    void storedTextLimits_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("1023 bytes") << QString(2046, QLatin1Char('1')) << false;
        QTest::newRow("1024 bytes") << QString(2048, QLatin1Char('1')) << true;
        // The limit counts full pairs: 2047 digits are 1023 pairs and a lone digit and still pass,
        // while 2049 digits hold 1024 pairs and are refused.
        QTest::newRow("odd, at the limit") << QString(2047, QLatin1Char('1')) << false;
        QTest::newRow("odd, over the limit") << QString(2049, QLatin1Char('1')) << true;
        QTest::newRow("huge") << QString(100000, QLatin1Char('f')) << true;
        QTest::newRow("lone digit") << QStringLiteral("7") << false;
    }
    void storedTextLimits()
    {
        QFETCH(QString, stored);
        QFETCH(bool, empty);
        const QString password = PasswordCipher::decipher(stored);
        QCOMPARE(password.isEmpty(), empty);
        // The doubling allows for text read as Latin-1, where a stored byte of 80 hex or more
        // becomes a character that takes two bytes in UTF-8.
        QVERIFY(password.toUtf8().size() <= PasswordCipher::MaxBytes * 2);
    }

    void upperCaseStoredTextReads()
    {
        const QString stored = PasswordCipher::encipher(QStringLiteral("MixedCase1"));
        QCOMPARE(PasswordCipher::decipher(stored.toUpper()), QStringLiteral("MixedCase1"));
    }

    void latin1StoredByOlderVersionsStillReads()
    {
        // What a store of "café" held when the 8-bit form was Latin-1.
        QCOMPARE(PasswordCipher::decipher(QStringLiteral("697f671b")), QStringLiteral("caf\u00e9"));
        // The byte e9 alone is not valid UTF-8, which is what tells the old form in the line above
        // from the present one. Plain ASCII is the same in both, so its stored text has not
        // changed.
        QCOMPARE(PasswordCipher::encipher(QStringLiteral("secret")), QStringLiteral("797b6280963d"));
    }

    void keyComesFromTheConfiguration()
    {
        // Taken before the key changes, to be compared with the result under the other key.
        const QString underDefault = PasswordCipher::encipher(QStringLiteral("secret"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("framework.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Framework]\ncipher_key=abc\n");
        // Closing flushes the text; reload opens the file by its path and would otherwise find it
        // incomplete.
        f.close();
        OxConfig::reload(path);
        QCOMPARE(OxPref::instance()->cipher_key(), QStringLiteral("abc"));
        const QString underOther = PasswordCipher::encipher(QStringLiteral("secret"));
        QVERIFY(underOther != underDefault);
        QCOMPARE(PasswordCipher::decipher(underOther), QStringLiteral("secret"));
        // A wrong key is not reported as an error. The text is deciphered all the same and comes
        // out different.
        QVERIFY(PasswordCipher::decipher(underDefault) != QStringLiteral("secret"));
        OxConfig::reload();
    }
};

QTEST_GUILESS_MAIN(TestCaraCrypt)
#include "tst_caracrypt.moc"
