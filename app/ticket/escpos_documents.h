#pragma once

#include "ticket/printer_settings.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>

class CurrencyCatalog;
class EscPosBuilder;
struct Ticket;

// A monochrome bitmap for GS v 0: rows of `widthBytes`, leftmost dot in the high bit, 1 = black.
struct EscPosRaster
{
    int widthBytes = 0;
    int height = 0;
    QByteArray data;

    bool operator==(const EscPosRaster &) const = default;
};

// The logo scaled to fit the paper (never enlarged, never taller than 160 dots); none when the
// bytes are not a picture.
std::optional<EscPosRaster> rasterFromPng(const QByteArray &png, int dots);

// Decoded logos by picture and paper width, so later receipts never decode the PNG again.
class LogoRasters final
{
public:
    std::optional<EscPosRaster> rasterFor(const QByteArray &png, int dots);

private:
    QHash<std::pair<QByteArray, int>, std::optional<EscPosRaster>> _rasters;
};

// The printer settings a document needs.
struct EscPosOptions
{
    EscPosCodePage codePage = EscPosCodePage::cp850;
    bool cut = false;
    QString footer;
    bool openDrawer = false;
    PaperWidth paper = PaperWidth::mm58;

    static EscPosOptions of(const PrinterSettings &settings);
};

QByteArray escPosTicket(const Ticket &ticket, const EscPosOptions &options, const CurrencyCatalog &currencies,
                        LogoRasters *logos = nullptr);
QByteArray escPosTestPage(const QString &businessName, const EscPosOptions &options);

// The bold name a document starts with: twice as wide when it fits half the columns, else whole in
// normal width, wrapped at blanks.
void addBigName(EscPosBuilder &builder, const QString &name, int columns);
// Every document ends the same way: the drawer when asked, then a cut or a feed.
QByteArray finished(EscPosBuilder &builder, const EscPosOptions &options);
