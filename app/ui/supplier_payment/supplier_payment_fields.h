#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class LTextController;
class QVBoxLayout;
class SupplierPaymentChoice;

struct SupplierPaymentFieldsSpec
{
    // Each method pill's key is this prefix and the method's key.
    QString methodKeyPrefix;
    // Each reference detail's field key is this prefix and the detail's key.
    QString detailKeyPrefix;
    QString errorKey;
    // Shown in place of the details when paying cash.
    QString cashNote;
    QString cashNoteKey;
    // Enter in a detail field.
    std::function<void()> onSubmit;
};

// The part of a supplier payment form below the amount: the error of the last attempt, the method
// pills and the reference details the chosen method asks for (a note for cash). It edits the
// choice it is given; `refresh` rebuilds it after the choice's error changed.
class SupplierPaymentFields final : public QWidget
{
    Q_OBJECT

public:
    SupplierPaymentFields(SupplierPaymentChoice &choice, SupplierPaymentFieldsSpec spec,
                          QWidget *parent = nullptr);

    void refresh();

private:
    LTextController *detailController(const QString &key);

    SupplierPaymentChoice &_choice;
    const SupplierPaymentFieldsSpec _spec;
    QHash<QString, LTextController *> _details;
    QVBoxLayout *_rows = nullptr;
};
