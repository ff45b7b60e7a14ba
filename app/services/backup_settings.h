#pragma once

#include <QString>

#include <optional>

// The backup settings kept in "ajustes.json" in the backup folder.
struct BackupSettings
{
    static constexpr int defaultKeep = 10;

    int keep = defaultKeep;
    // Where each automatic and closing backup is copied too (a USB drive); none: nowhere.
    std::optional<QString> externalFolder;

    // Never fails: a missing or damaged file, or a value of the wrong type, gives the defaults.
    static BackupSettings read(const QString &path);
    // Throws UserError when the file cannot be written.
    void write(const QString &path) const;
};
