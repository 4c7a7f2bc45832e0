#include "PasswordCipher.h"

#include "CARACrypt.h"
#include "OxPref.h"

#include <QTextCodec>

namespace {
QByteArray cipherKey()
{
    return OxPref::instance()->cipher_key().toUtf8();
}

// Cuts UTF-8 bytes to at most max, never inside a multi-byte character.
QByteArray cutUtf8(const QByteArray& bytes, int max)
{
    if (bytes.size() <= max)
        return bytes;
    int end = max;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

QString fromEightBit(const QByteArray& bytes)
{
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QString::fromLatin1(bytes);
}
}

QString PasswordCipher::encipher(const QString& password)
{
    QByteArray plain = password.toUtf8();
    const int nul = plain.indexOf('\0');
    if (nul >= 0)
        plain.truncate(nul); // the read stops there; the rest must not be stored in the clear
    plain = cutUtf8(plain, MaxBytes);
    const int len = plain.size();
    if (len == 0)
        return QString();

    QByteArray buffer(MaxBytes + 1, '\0');
    memcpy(buffer.data(), plain.constData(), size_t(len));
    const QByteArray key = cipherKey();
    CARACrypt cipher;
    cipher.transformBuffer(key.constData(), buffer.data(), len);
    return QString::fromLatin1(toHexString(reinterpret_cast<const unsigned char*>(buffer.constData()), len));
}

QString PasswordCipher::decipher(const QString& stored)
{
    const QByteArray hex = stored.toLatin1();
    QByteArray buffer(MaxBytes + 1, '\0');
    auto* out = reinterpret_cast<unsigned char*>(buffer.data());
    // An over-long text writes nothing and so reads as "".
    fromHexString(hex, out, MaxBytes);

    const QByteArray key = cipherKey();
    CARACrypt cipher;
    cipher.transformBuffer(key.constData(), buffer.data(), MaxBytes);
    const int nul = buffer.indexOf('\0');
    return fromEightBit(buffer.left(nul < 0 ? MaxBytes : nul));
}
