#pragma once

#include "ticket/printer_settings.h"

#include <QByteArray>
#include <QString>

enum class EscPosAlign { left = 0, center = 1 };

// Text as printer bytes in the code page: characters the page lacks are transliterated ("ñ" to
// "n", "€" to "EUR") or become "?"; carriage returns and other control characters are dropped.
QByteArray encodeForPrinter(const QString &text, EscPosCodePage codePage);

// Appends ESC/POS commands to one growing buffer.
class EscPosBuilder final
{
public:
    explicit EscPosBuilder(EscPosCodePage codePage);

    EscPosBuilder &reset();
    EscPosBuilder &selectCodePage();
    EscPosBuilder &internationalUsa();
    EscPosBuilder &defaultLineSpacing();
    // The four commands every document starts with.
    EscPosBuilder &open();
    EscPosBuilder &align(EscPosAlign alignment);
    EscPosBuilder &bold(bool on);
    EscPosBuilder &size(int width = 1, int height = 1);
    EscPosBuilder &text(const QString &text);
    EscPosBuilder &line(const QString &text = QString());
    EscPosBuilder &raw(const QByteArray &bytes);
    EscPosBuilder &raster(int widthBytes, int height, const QByteArray &data);
    EscPosBuilder &feed(int lines = 3);
    EscPosBuilder &cut();
    EscPosBuilder &openDrawer(int onTime = 25, int offTime = 250);

    QByteArray done() const { return _bytes; }

private:
    EscPosBuilder &bytes(std::initializer_list<int> values);

    EscPosCodePage _codePage;
    QByteArray _bytes;
};
