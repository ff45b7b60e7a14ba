#pragma once

#include "data/starter_catalog/base_catalog_types.h"

#include <QWidget>

class QGridLayout;

// The thin line between the rows of the starter catalogue's preview and picker.
QWidget *catalogueRule();

// What the starter catalogue brings, before any of it enters the register: how many products, how
// they spread over the first departments, and a few sample cards. Empty for an empty summary.
class BaseCatalogPreview final : public QWidget
{
    Q_OBJECT

public:
    explicit BaseCatalogPreview(const BaseCatalogSummary &summary, int departments = 6,
                                QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCards();

    QWidget *_cardArea = nullptr;
    QGridLayout *_cardGrid = nullptr;
    std::vector<QWidget *> _cards;
    int _perRow = 0;
};
