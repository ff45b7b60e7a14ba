#pragma once

#include "ticket/printer_settings.h"

#include <QString>

#include <optional>

struct PrinterSettingsLoad
{
    PrinterSettings settings;
    // Set once, when a damaged file was just moved aside: the cashier should hear about it.
    std::optional<QString> problem;
};

// Reads and writes the printer settings file.
class PrinterSettingsStore final
{
public:
    // Its name in the data folder.
    static constexpr const char *fileName = "impresora.json";

    explicit PrinterSettingsStore(QString path);

    // Never fails: a missing or empty file gives the defaults. A damaged one is renamed with a
    // ".danado" suffix before the defaults are used, so the next save cannot overwrite what the
    // owner may still want to recover.
    PrinterSettingsLoad read() const;
    // Throws UserError when the file cannot be written.
    void save(const PrinterSettings &settings) const;

    const QString &path() const { return _path; }

private:
    QString _path;
};
