/*
 * Builds complete print jobs: the receipt and the test page. Each starts with the builder's open,
 * adds centred and left-aligned parts, and ends in finished, which adds the drawer pulse and the
 * cut or feed. The receipt body comes from the ticket's own text rendering, with the logo and the
 * enlarged business name placed before it. Logos are turned into one-bit rasters, which
 * LogoRasters can keep between receipts.
 */
#include "ticket/escpos_documents.h"

#include "ticket/escpos_builder.h"
#include "ticket/text_layout.h"
#include "ticket/ticket.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// In dots, as one image pixel prints as one dot; taller logos are scaled down to this.
constexpr int logoMaxHeight = 160;

} // namespace

void addBigName(EscPosBuilder &builder, const QString &name, int columns)
{
    // Double-width letters take two columns each, so on 48 columns a name of up to 24 characters
    // prints large.
    if (name.size() <= columns / 2) {
        builder.bold(true).size(2, 2).line(name).size().bold(false);
        return;
    }
    // A shop's name is its identity on the paper: too long for double width, it prints whole in
    // normal width, over as many lines as it needs.
    builder.bold(true);
    for (const QString &line : wordWrap(name, columns)) {
        builder.line(line);
    }
    builder.bold(false);
}

QByteArray finished(EscPosBuilder &builder, const EscPosOptions &options)
{
    if (options.openDrawer) {
        builder.openDrawer();
    }
    if (options.cut) {
        builder.cut();
    } else {
        // Without a cut the paper is advanced by the default three lines instead.
        builder.feed();
    }
    return builder.done();
}

std::optional<EscPosRaster> rasterFromPng(const QByteArray &png, int dots)
{
    QImage image = QImage::fromData(png, "PNG");
    // Data that does not decode as PNG gives no raster, and the receipt then prints without a
    // logo.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || dots <= 0) {
        return std::nullopt;
    }
    // Read before the conversion to ARGB32 below, after which the image would report an alpha
    // channel in any case.
    const bool hasAlpha = image.hasAlphaChannel();
    // The 1.0 keeps small logos from being enlarged. For 800 by 400 pixels on 384 dots the
    // candidates are 1.0, 0.48 and 0.4, so it prints as 320 by 160.
    const double scale = std::min({1.0, static_cast<double>(dots) / image.width(),
                                   static_cast<double>(logoMaxHeight) / image.height()});
    if (scale < 1.0) {
        // The lower limit matters for very flat or narrow images: a height of 2 scaled by 0.384
        // would round down to 0.
        const int width = std::clamp(static_cast<int>(std::floor(image.width() * scale)), 1, dots);
        const int height = std::clamp(static_cast<int>(std::floor(image.height() * scale)), 1, logoMaxHeight);
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The loop below reads each scan line as QRgb values, which requires this 32-bit layout.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Rows are rounded up to whole bytes: 100 pixels need 13 bytes, and the 4 spare bits stay 0,
    // which prints nothing.
    EscPosRaster raster{(image.width() + 7) / 8, image.height(), {}};
    raster.data = QByteArray(static_cast<qsizetype>(raster.widthBytes) * raster.height, '\0');
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x];
            const double alpha = hasAlpha ? qAlpha(pixel) : 255.0;
            const double luminance =
                (qRed(pixel) * 299.0 + qGreen(pixel) * 587.0 + qBlue(pixel) * 114.0) / 1000.0;
            // Over white paper: a transparent pixel is white whatever its colour.
            const double value = 255.0 - alpha * (255.0 - luminance) / 255.0;
            // A black pixel with alpha 128 comes to 127 and prints; with alpha 127 it comes to 128
            // and stays white.
            if (value < 128.0) {
                char &packed = raster.data[y * raster.widthBytes + x / 8];
                // The highest bit is the leftmost dot: x = 10 falls in byte 1 of the row with mask
                // 0x20.
                packed = static_cast<char>(static_cast<unsigned char>(packed) | (0x80U >> (x % 8)));
            }
        }
    }
    return raster;
}

std::optional<EscPosRaster> LogoRasters::rasterFor(const QByteArray &png, int dots)
{
    // The width is part of the key because the same logo is scaled differently for another paper.
    const std::pair<QByteArray, int> key{png, dots};
    const auto found = _rasters.constFind(key);
    if (found != _rasters.constEnd()) {
        return found.value();
    }
    // A register has one logo; a few entries cover a change of logo or paper without growing.
    if (_rasters.size() >= 4) {
        _rasters.clear();
    }
    // An empty result is stored as well, so a logo that cannot be decoded is not tried again for
    // each receipt.
    return _rasters.insert(key, rasterFromPng(png, dots)).value();
}

EscPosOptions EscPosOptions::of(const PrinterSettings &settings)
{
    // Filled by position, so the order here must follow the order in which the fields are
    // declared.
    return {settings.codePage, settings.cut, settings.footer, settings.openDrawer, settings.paper};
}

// With a null logos the picture is decoded and scaled anew on each call; the printed result is the
// same.
QByteArray escPosTicket(const Ticket &ticket, const EscPosOptions &options, const CurrencyCatalog &currencies,
                        LogoRasters *logos)
{
    const int columns = paperColumns(options.paper);
    const ReceiptTemplate switches = ticket.receiptTemplate();
    EscPosBuilder builder(options.codePage);
    builder.open();
    const QStringList lines = ticket.render(columns, currencies).split(QLatin1Char('\n'));
    builder.align(EscPosAlign::center);
    if (switches.showLogo && ticket.profile && ticket.profile->logoPng
        && !ticket.profile->logoPng->isEmpty()) {
        const int dots = paperDots(options.paper);
        const std::optional<EscPosRaster> logo = logos ? logos->rasterFor(*ticket.profile->logoPng, dots)
                                                       : rasterFromPng(*ticket.profile->logoPng, dots);
        if (logo) {
            builder.raster(logo->widthBytes, logo->height, logo->data);
        }
    }
    if (switches.showBusinessName) {
        addBigName(builder, ticket.businessName.trimmed(), columns);
    }
    builder.align(EscPosAlign::left);
    // When the name has been printed large above, the first rendered line is skipped so that it
    // does not appear twice.
    for (qsizetype index = switches.showBusinessName ? 1 : 0; index < lines.size(); ++index) {
        const QString &line = lines.at(index);
        // Matches only at the start of the line, so one beginning with "SUBTOTAL" stays in normal
        // weight.
        if (line.startsWith(QLatin1String("TOTAL"))) {
            builder.bold(true).line(line).bold(false);
        } else {
            builder.line(line);
        }
    }
    const std::optional<QString> ownFooter = ticket.footerText();
    const QString settingsFooter = options.footer.trimmed();
    // The footer from the printer settings is only a fallback: a footer on the ticket suppresses
    // it, even an empty one. It is cut to one line, not wrapped.
    if (!ownFooter && !settingsFooter.isEmpty()) {
        builder.line().align(EscPosAlign::center).line(settingsFooter.left(columns)).align(EscPosAlign::left);
    }
    return finished(builder, options);
}

QByteArray escPosTestPage(const QString &businessName, const EscPosOptions &options)
{
    const int columns = paperColumns(options.paper);
    const QString rule(columns, QLatin1Char('-'));
    const QString name = businessName.trimmed().isEmpty() ? QStringLiteral("Lumaro") : businessName.trimmed();
    QString ruler;
    for (int column = 1; column <= columns; ++column) {
        // Prints the last digit of each column number, 1 to 9 and then 0, so on 32 columns the
        // ruler ends in 2. If it wraps on paper, the chosen width is too large.
        ruler += QChar(u'0' + column % 10);
    }
    EscPosBuilder builder(options.codePage);
    builder.open().align(EscPosAlign::center);
    addBigName(builder, name, columns);
    // The accented samples go through the same encoding as receipts, so a printer set to a
    // different code page shows wrong characters here.
    builder.line(QStringLiteral("Prueba de impresión"))
        .align(EscPosAlign::left)
        .line(rule)
        .line(QStringLiteral("Acentos: áéíóú ÁÉÍÓÚ"))
        .line(QStringLiteral("Eñe: ñ Ñ  Diéresis: ü Ü"))
        .line(QStringLiteral("Signos: ¿cuánto? ¡gracias!"))
        .line(QStringLiteral("Precio: $1,234.50"))
        .line(rule)
        .line(paperLabel(options.paper) + QStringLiteral(" · ") + QString::number(columns)
              + QStringLiteral(" columnas"))
        .line(ruler)
        .line(codePageLabel(options.codePage));
    return finished(builder, options);
}
