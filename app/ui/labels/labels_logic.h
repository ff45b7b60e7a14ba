#pragma once

#include "domain/catalog/product.h"
#include "ticket/label_ticket.h"
#include "ticket/shelf_label.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// One product picked for labels and how many of its label to print.
struct LabelsPick
{
    Product product;
    int copies = 1;
};

// Where the labels go: the register's ticket printer, one of the computer's page printers as
// sheets of labels, or those sheets saved as a PDF.
struct LabelsOutput
{
    enum class Kind { ticketPrinter, pagePrinter, pdf };

    Kind kind = Kind::ticketPrinter;
    QString printerName{}; // a page printer's

    bool operator==(const LabelsOutput &) const = default;
};

// What the labels screen decides: the list, the picked products in the order they were picked,
// the counts and texts of its buttons, and the outcome messages.
class LabelsLogic final
{
public:
    static constexpr int maxCopies = 99;

    explicit LabelsLogic(std::function<std::vector<Product>(const QString &text)> search);

    void setSearchText(const QString &text) { _searchText = text; }
    void toggleWithoutBarcode() { _withoutBarcode = !_withoutBarcode; }
    bool withoutBarcodeOnly() const { return _withoutBarcode; }
    std::vector<Product> listed() const;

    void toggle(const Product &product);
    void changeCopies(const QString &productId, int step);
    std::optional<int> copiesOf(const QString &productId) const;
    const std::vector<LabelsPick> &picks() const { return _picks; }
    int totalLabels() const;
    std::vector<Product> withoutBarcode() const;
    std::optional<Product> previewProduct() const;

    QString subtitle() const;
    QString printText() const;
    bool canPrint() const { return !_busy && !_picks.empty(); }
    QString assignText() const;
    bool canAssign() const { return !_busy && !withoutBarcode().empty(); }

    void setOutput(const LabelsOutput &output) { _output = output; }
    const LabelsOutput &output() const { return _output; }

    // One label per copy, in the order picked.
    std::vector<ShelfLabel> labelsToPrint(const QString &businessName) const;
    // Each picked product's label with its copies, in the order picked.
    std::vector<LabelEntry> labelEntries(const QString &businessName) const;
    // The assigned products replace their picks and keep their copies.
    void takeAssigned(const std::vector<Product> &products);

    bool busy() const { return _busy; }
    void setBusy(bool busy) { _busy = busy; }
    const std::optional<QString> &message() const { return _message; }
    bool messageIsError() const { return _messageIsError; }
    void showMessage(const QString &text, bool isError);
    void clearMessage() { _message.reset(); }

private:
    std::function<std::vector<Product>(const QString &text)> _search;
    QString _searchText;
    bool _withoutBarcode = false;
    std::vector<LabelsPick> _picks;
    std::optional<QString> _message;
    bool _messageIsError = false;
    bool _busy = false;
    LabelsOutput _output;
};

ShelfLabel shelfLabelOf(const Product &product, const QString &businessName);
// The outcome of a run of labels on the thermal printer, and whether it failed.
std::pair<QString, bool> labelsPrintedMessage(const LabelPrintResult &result);
// The outcome of labels handed to a page printer.
QString labelsSentMessage(int count);
QString labelsSavedMessage(int count, const QString &path);
QString assignQuestionTitle(const std::vector<Product> &products);
QString assignQuestionText(const std::vector<Product> &products);
QString assignedMessage(int count);
