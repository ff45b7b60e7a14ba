#pragma once

#include "data/starter_catalog/base_catalog_types.h"
#include "services/unpriced_product.h"
#include "ui/sale/dialogs/unknown_code_form.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class LRoute;
class LTextController;
class LTextLabel;
class QWidget;

// The department choice the dialog shows; the shell builds one that can also create a department.
using DepartmentFieldFactory = std::function<QWidget *(
    const std::optional<QString> &current, std::function<void(const std::optional<QString> &)> onChanged)>;

struct UnknownCodeDialogInputs
{
    QString code{};
    std::optional<BaseCatalogEntry> entry{};
    QStringList departments{};
    // Without it the dialog offers the given names in a plain select.
    DepartmentFieldFactory departmentField{};
    bool wholesale = false;
    bool inventory = false;
};

// Lets a sale go on with a code nobody knows, or a product without a price: the cashier states a
// name and a price, to sell it once or to add it to the catalogue. It writes nothing itself.
class UnknownCodeDialog final : public QObject
{
    Q_OBJECT

public:
    // None when it was closed without a result (Esc, a tap outside).
    static QCoro::Task<std::optional<UnknownCodeResult>> show(QWidget *context,
                                                              UnknownCodeDialogInputs inputs);

    UnknownCodeDialog(UnknownCodeDialogInputs inputs, LRoute &route);
    QWidget *build(QWidget *parent);

private:
    QWidget *knownCard(QWidget *parent) const;
    QWidget *priceBlock(QWidget *parent);
    QWidget *departmentChoice(QWidget *parent);
    QWidget *extras(QWidget *parent);
    LTextController *fieldFor(QString UnknownCodeForm::*field, const QString &start = {});
    void showError();
    void finish(bool save);

    UnknownCodeDialogInputs _inputs;
    UnknownCodeForm _form;
    QPointer<LRoute> _route;
    LTextLabel *_error = nullptr;
};

// The request of an unpriced product, answered by this dialog in its known layout.
QCoro::Task<std::optional<UnknownCodeResult>>
showUnknownCodeRequest(QWidget *context, UnknownCodeRequest request, DepartmentFieldFactory departmentField);
