#pragma once

#include <QByteArray>

// The CARACrypt stream cipher: three 32-bit linear feedback shift registers
// whose combined output is XORed onto each byte. The same key always gives
// the same key stream, and a byte never turns into zero, so running the
// transformation twice with one key restores a NUL-terminated text.
class CARACrypt
{
public:
    CARACrypt();
    virtual ~CARACrypt();

    // Enciphers or deciphers text in place, up to its first NUL.
    virtual void transformString(const char* key, char* text);
    // Loads the registers from key (its first 12 characters, a shorter key
    // repeated). The pointer is remembered, not copied.
    virtual void setKey(const char* key);
    virtual const char* key() const;
    // Transforms one byte, advancing the registers by eight steps.
    virtual void transformChar(unsigned char& byte);

    // Like transformString, but never reads past size bytes: for buffers
    // that need not end in NUL.
    void transformBuffer(const char* key, char* data, int size);

private:
    void stepB(quint32& last);
    void stepC(quint32& last);

    const char* m_key = nullptr;
    quint32 m_registerA;
    quint32 m_registerB;
    quint32 m_registerC;
    quint32 m_feedbackA;
    quint32 m_feedbackB;
    quint32 m_feedbackC;
    quint32 m_clearA;
    quint32 m_clearB;
    quint32 m_clearC;
    quint32 m_setA;
    quint32 m_setB;
    quint32 m_setC;
};

// count bytes as 2 x count lowercase hexadecimal digits; "" for a count below 1.
QByteArray toHexString(const unsigned char* bytes, int count);

// Decodes hex two digits at a time (either case) into out and returns the
// number of whole pairs. Returns 0 and writes nothing for an empty text or
// one of more than capacity pairs. A lone last digit is written as one more
// byte (not counted) when out has room for it. A pair that is not
// hexadecimal gives a zero byte.
int fromHexString(const QByteArray& hex, unsigned char* out, int capacity);
