#pragma once

#include <QByteArray>

// HMAC-SHA-256 and one-block PBKDF2-HMAC-SHA-256 for PINs, computed by OpenSSL. The inputs are
// limited to what a PIN, its salt and its keys ever are, so a caller that passes something else
// learns of it at once: beyond the limits they throw ArgumentError.
inline constexpr qsizetype hmacMaxKeyBytes = 64;
inline constexpr qsizetype hmacMaxMessageBytes = 55;
inline constexpr qsizetype pbkdf2MaxSaltBytes = 51;
inline constexpr qsizetype pbkdf2KeyBytes = 32;

// The 32-byte MAC of `message` (at most 55 bytes) under `key` (at most 64 bytes).
QByteArray hmacSha256(const QByteArray &key, const QByteArray &message);

// The 32-byte key derived from `password` (at most 64 bytes) and `salt` (at most 51 bytes). An
// iteration count of 1 or less gives the first block alone.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations);

// Throws the error pbkdf2Sha256 would throw for these inputs; lets a caller fail on its own thread
// before handing the work to another one.
void requirePbkdf2Inputs(const QByteArray &password, const QByteArray &salt);
