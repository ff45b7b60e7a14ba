#pragma once

#include "domain/base/json.h"

#include <QString>

#include <array>
#include <optional>

enum class PrinterLinkKind { none, bluetooth, windows, network };
enum class PaperWidth { mm58, mm80 };
enum class EscPosCodePage { cp850, cp437, cp858, wpc1252 };
enum class LabelBarcodeMode { native, raster, digits };
enum class ReceiptPrintMode { always, ask };

QString toKey(PrinterLinkKind kind);
QString toKey(PaperWidth paper);
QString toKey(EscPosCodePage codePage);
QString toKey(LabelBarcodeMode mode);
QString toKey(ReceiptPrintMode mode);

int paperDots(PaperWidth paper);
int paperColumns(PaperWidth paper);
QString paperLabel(PaperWidth paper);
QString labelBarcodeLabel(LabelBarcodeMode mode);
// The ESC t operand that selects the code page on the printer.
int codePageOperand(EscPosCodePage codePage);
QString codePageLabel(EscPosCodePage codePage);
// The characters at byte values 0x80 to 0xFF.
const std::array<char16_t, 128> &codePageTable(EscPosCodePage codePage);

// How this register reaches its one receipt printer and what it prints.
struct PrinterSettings
{
    ReceiptPrintMode receiptPrintMode = ReceiptPrintMode::always;
    PrinterLinkKind link = PrinterLinkKind::none;
    QString deviceId;
    QString deviceName;
    PaperWidth paper = PaperWidth::mm58;
    EscPosCodePage codePage = EscPosCodePage::cp850;
    bool cut = false;
    bool openDrawer = false;
    QString footer = defaultFooter();
    LabelBarcodeMode labelBarcode = LabelBarcodeMode::native;
    bool labelCut = false;

    static QString defaultFooter();

    bool configured() const { return link != PrinterLinkKind::none && !deviceId.isEmpty(); }

    struct Changes
    {
        std::optional<PrinterLinkKind> link{};
        std::optional<QString> deviceId{};
        std::optional<QString> deviceName{};
        std::optional<PaperWidth> paper{};
        std::optional<EscPosCodePage> codePage{};
        std::optional<bool> cut{};
        std::optional<bool> openDrawer{};
        std::optional<LabelBarcodeMode> labelBarcode{};
        std::optional<bool> labelCut{};
        std::optional<ReceiptPrintMode> receiptPrintMode{};
    };
    // The footer is not among the changes: it changes only through the file.
    PrinterSettings copyWith(const Changes &changes) const;

    Json toJson() const;
    // Each key is read on its own and falls back to its default; a number or list where a key text
    // belongs throws FormatError.
    static PrinterSettings fromJson(const Json &object);
    QString toString() const;

    bool operator==(const PrinterSettings &) const = default;
};
