#pragma once

#include <QString>

// How the settings keep passwords: enciphered with CARACrypt under the
// framework's cipher key and written as lowercase hex.
namespace PasswordCipher {

// Longest 8-bit form that takes part; longer passwords are cut.
constexpr int MaxBytes = 1023;

// The stored hex form of a password ("" for an empty one). The 8-bit form
// is UTF-8, cut at the first NUL and at a character boundary within MaxBytes.
QString encipher(const QString& password);

// The password a stored hex text holds; "" for an empty text or one that
// decodes to more than MaxBytes. Bytes that are not UTF-8 are read as
// Latin-1, the form older stores used.
QString decipher(const QString& stored);

} // namespace PasswordCipher
