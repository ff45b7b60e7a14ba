#pragma once

#include "ui/starter_catalog/base_catalog_picker_logic.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

// Which department the owner had open and what was typed in its search; kept by the owner so that
// a picker made again after a change opens where the last one was.
struct BaseCatalogPickerPlace
{
    std::optional<QString> open;
    QString search;
};

struct BaseCatalogPickerSpec
{
    std::vector<BaseCatalogEntry> entries;
    QSet<QString> excluded;
    // Receives the new set of left-out codes after every change; the picker keeps showing the one
    // it was given until its owner hands it the new one.
    std::function<void(QSet<QString>)> onChanged;
    int maxListHeight = 260;
};

// Lets the owner take departments or single products of the starter catalogue out of what will be
// brought in. It stores nothing.
class BaseCatalogPicker final : public QWidget
{
    Q_OBJECT

public:
    BaseCatalogPicker(BaseCatalogPickerSpec spec, BaseCatalogPickerPlace &place, QWidget *parent = nullptr);

    void setExcluded(QSet<QString> excluded);

private:
    void rebuild();
    QWidget *departmentRow(const BaseCatalogDepartment &department);
    QWidget *openDepartment(const BaseCatalogDepartment &department);
    void fillProducts(const BaseCatalogDepartment &department);
    QWidget *productRow(const BaseCatalogEntry &entry);
    void report(QSet<QString> excluded);

    BaseCatalogPickerSpec _spec;
    BaseCatalogPickerPlace &_place;
    std::vector<BaseCatalogDepartment> _departments;
    QWidget *_body = nullptr;
    QWidget *_products = nullptr;
};
