#pragma once

#include "ui/starter_catalog/base_catalog_dialog_logic.h"
#include "ui/starter_catalog/base_catalog_picker.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class BaseCatalogLoader;
class BaseCatalogPicker;
class CatalogSqlite;
class LDialog;
class LPrimaryButton;
class LRoute;
class QVBoxLayout;

// Shows what the starter catalogue holds and how much of it this register has, lets the owner leave
// departments or products out, and brings the rest in as unpriced products. A run that started
// goes on when the dialog closes.
class BaseCatalogDialog final : public QWidget
{
    Q_OBJECT

public:
    BaseCatalogDialog(LRoute &route, BaseCatalogLoader &loader, CatalogSqlite &catalog,
                      QWidget *parent = nullptr);

    const BaseCatalogDialogLogic &logic() const { return _logic; }

private:
    static QCoro::Task<> load(QPointer<BaseCatalogDialog> dialog, BaseCatalogLoader *loader,
                              CatalogSqlite *catalog);
    static QCoro::Task<> bring(QPointer<BaseCatalogDialog> dialog, BaseCatalogLoader *loader,
                               CatalogSqlite *catalog, QSet<QString> leaveOut);
    void render();
    QWidget *offerBody();
    void excludedChanged(QSet<QString> excluded);
    void close();

    LRoute &_route;
    BaseCatalogLoader &_loader;
    CatalogSqlite &_catalog;
    BaseCatalogDialogLogic _logic;
    BaseCatalogPickerPlace _place;
    QVBoxLayout *_column;
    LDialog *_dialog = nullptr;
    BaseCatalogPicker *_picker = nullptr;
    LPrimaryButton *_bring = nullptr;
};

// Opens the dialog over the context's window; true when a run brought products in and the owner
// closed the dialog with one of its buttons, false otherwise (Esc included). The loader and the
// catalogue must outlive a run.
QCoro::Task<bool> showBaseCatalogDialog(QWidget *context, BaseCatalogLoader &loader, CatalogSqlite &catalog);
