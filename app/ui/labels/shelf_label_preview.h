#pragma once

#include "ticket/shelf_label.h"

#include <QWidget>

class CurrencyCatalog;

// How a label will look: description, the price large, the bars when the code is an EAN-13, the
// code and the business name, centred in a card.
class ShelfLabelPreview final : public QWidget
{
    Q_OBJECT

public:
    ShelfLabelPreview(const ShelfLabel &label, const CurrencyCatalog &currencies, QWidget *parent = nullptr);
};
