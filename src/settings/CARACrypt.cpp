/*
 * Enciphers and deciphers bytes with a key stream from three shift registers, and converts bytes
 * to and from hexadecimal text. Register A steps for each key stream bit, and its low bit picks
 * whether B or C steps with it. setKey sets the start state, and both text functions call it
 * before their first byte. The registers run on from one transformChar call to the next, so
 * deciphering must start from the same key and take the bytes in the same order.
 */
#include "CARACrypt.h"

#include <cstring>

namespace {
const quint32 kSeedA = 0x13579BDFu;
const quint32 kSeedB = 0x2468ACE0u;
const quint32 kSeedC = 0xFDB97531u;
const int kKeyLength = 12;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

// Before any setKey call the registers hold the seeds, the same start state that a null or empty
// key gives.
CARACrypt::CARACrypt()
    : m_registerA(kSeedA)
    , m_registerB(kSeedB)
    , m_registerC(kSeedC)
    , m_feedbackA(0x80000062u)
    , m_feedbackB(0x40000020u)
    , m_feedbackC(0x10000002u)
    , m_clearA(0x7FFFFFFFu)
    , m_clearB(0x3FFFFFFFu)
    , m_clearC(0x0FFFFFFFu)
    , m_setA(0x80000000u)
    , m_setB(0xC0000000u)
    , m_setC(0xF0000000u)
{
}

CARACrypt::~CARACrypt() = default;

void CARACrypt::setKey(const char* key)
{
    m_key = key;

    // Cycle the key to exactly 12 characters. An empty key leaves the
    // registers at zero, which the seeds then replace.
    char work[kKeyLength] = {};
    // A key of "abc" fills work with "abcabcabcabc", so A is loaded from "abca", B from "bcab" and
    // C from "cabc".
    const int given = key ? int(strnlen(key, kKeyLength)) : 0;
    if (given > 0) {
        for (int i = 0; i < kKeyLength; ++i)
            work[i] = key[i % given];
    }

    m_registerA = m_registerB = m_registerC = 0;
    // A character of 0x80 or above wipes out those shifted in before it: 0x41 then 0xE9 gives
    // 0x4100 | 0xFFFFFFE9 = 0xFFFFFFE9.
    for (int i = 0; i < 4; ++i) {
        // Sign extension of each character is part of the cipher's key schedule.
        m_registerA = (m_registerA << 8) | quint32(qint32(static_cast<signed char>(work[i])));
        m_registerB = (m_registerB << 8) | quint32(qint32(static_cast<signed char>(work[i + 4])));
        m_registerC = (m_registerC << 8) | quint32(qint32(static_cast<signed char>(work[i + 8])));
    }
    // A register at zero has a low bit of 0 and would shift to zero for ever.
    if (m_registerA == 0)
        m_registerA = kSeedA;
    if (m_registerB == 0)
        m_registerB = kSeedB;
    if (m_registerC == 0)
        m_registerC = kSeedC;
}

const char* CARACrypt::key() const { return m_key; }

void CARACrypt::stepB(quint32& last)
{
    // From 1, B becomes (0x40000021 >> 1) | 0xC0000000 = 0xE0000010 and puts out 1. The next step
    // gives 0x70000008 & 0x3FFFFFFF = 0x30000008 and puts out 0.
    if (m_registerB & 1u) {
        m_registerB = ((m_registerB ^ m_feedbackB) >> 1) | m_setB;
        last = 1;
    } else {
        m_registerB = (m_registerB >> 1) & m_clearB;
        last = 0;
    }
}

void CARACrypt::stepC(quint32& last)
{
    if (m_registerC & 1u) {
        m_registerC = ((m_registerC ^ m_feedbackC) >> 1) | m_setC;
        last = 1;
    } else {
        m_registerC = (m_registerC >> 1) & m_clearC;
        last = 0;
    }
}

// The byte must not be zero: 0 would become k, and a second pass would leave k as it is. The two
// text functions keep to this by stopping at the first NUL.
void CARACrypt::transformChar(unsigned char& byte)
{
    quint32 lastB = m_registerB & 1u;
    quint32 lastC = m_registerC & 1u;
    unsigned char k = 0;
    for (int i = 0; i < 8; ++i) {
        if (m_registerA & 1u) {
            m_registerA = ((m_registerA ^ m_feedbackA) >> 1) | m_setA;
            stepB(lastB);
        } else {
            m_registerA = (m_registerA >> 1) & m_clearA;
            stepC(lastC);
        }
        // The register that did not step adds its previous bit again. The first of the eight bits
        // ends up as the top bit of k.
        k = static_cast<unsigned char>((k << 1) | (lastB ^ lastC));
    }
    // A byte equal to the key stream stays as it is, so no byte becomes NUL.
    if ((byte ^ k) != 0)
        byte = static_cast<unsigned char>(byte ^ k);
}

void CARACrypt::transformString(const char* key, char* text)
{
    setKey(key);
    if (!text)
        return;
    const size_t length = strlen(text);
    for (size_t i = 0; i < length; ++i) {
        auto* b = reinterpret_cast<unsigned char*>(text + i);
        transformChar(*b);
    }
}

void CARACrypt::transformBuffer(const char* key, char* data, int size)
{
    setKey(key);
    if (!data)
        return;
    for (int i = 0; i < size && data[i] != '\0'; ++i) {
        auto* b = reinterpret_cast<unsigned char*>(data + i);
        transformChar(*b);
    }
}

QByteArray toHexString(const unsigned char* bytes, int count)
{
    if (count < 1 || !bytes)
        return QByteArray();
    static const char digits[] = "0123456789abcdef";
    QByteArray out(2 * count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return out;
}

int fromHexString(const QByteArray& hex, unsigned char* out, int capacity)
{
    const int length = hex.size();
    if (length < 1 || !out)
        return 0;
    const int pairs = length / 2;
    if (pairs > capacity)
        return 0;
    for (int i = 0; i < pairs; ++i) {
        const int hi = hexDigit(hex[2 * i]);
        const int lo = hexDigit(hex[2 * i + 1]);
        out[i] = (hi < 0 || lo < 0) ? 0 : static_cast<unsigned char>((hi << 4) | lo);
    }
    // "abc" writes 0xAB and 0x0C but returns 1, and a lone "c" writes 0x0C and returns 0.
    if ((length % 2) != 0 && pairs < capacity) {
        const int last = hexDigit(hex[length - 1]);
        out[pairs] = last < 0 ? 0 : static_cast<unsigned char>(last);
    }
    return pairs;
}
