#pragma once

#include <QString>

// The computer's own settings file in the data folder (`equipo.json`): whether it runs as a
// price-checking kiosk.
class KioskFlag final
{
public:
    static constexpr const char *fileName = "equipo.json";

    explicit KioskFlag(QString path);

    // True only when the file holds a JSON object whose "kiosk" is exactly true; anything else,
    // including a missing or unreadable file, is false.
    bool read() const;
    // Writes the whole file, even when the value does not change. Throws UserError when it
    // cannot be written.
    void write(bool kiosk) const;

private:
    QString _path;
};
