#pragma once

#include "domain/catalog/product.h"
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

    // One label per copy, in the order picked.
    std::vector<ShelfLabel> labelsToPrint(const QString &businessName) const;
    // The assigned products replace their picks and keep their copies.
    void takeAssigned(const std::vector<Product> &products);

    bool busy() const { return _busy; }
    void setBusy(bool busy) { _busy = busy; }
    const std::optional<QString> &message() const { return _message; }
    bool messageIsError() const { return _messageIsError; }
    void showMessage(const QString &text, bool isError);

private:
    std::function<std::vector<Product>(const QString &text)> _search;
    QString _searchText;
    bool _withoutBarcode = false;
    std::vector<LabelsPick> _picks;
    std::optional<QString> _message;
    bool _messageIsError = false;
    bool _busy = false;
};

ShelfLabel shelfLabelOf(const Product &product, const QString &businessName);
// The outcome of a run of labels on the thermal printer, and whether it failed.
std::pair<QString, bool> labelsPrintedMessage(const LabelPrintResult &result);
QString assignQuestionTitle(const std::vector<Product> &products);
QString assignQuestionText(const std::vector<Product> &products);
QString assignedMessage(int count);
