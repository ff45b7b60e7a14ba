#pragma once

#include "domain/catalog/product.h"
#include "domain/suppliers/known_supplier.h"
#include "domain/suppliers/supplier.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

// What the supplier form starts from and how it reaches the catalogue.
struct SupplierFormInputs
{
    // The supplier being edited; none for a new one.
    std::optional<Supplier> supplier{};
    // Products already chosen for a new supplier (ignored when editing).
    QStringList initialProductIds{};
    // The active suppliers, which the name suggestions warn about.
    std::vector<Supplier> existingSuppliers{};
    // Offered on a suggestion of a supplier that already exists; none offers nothing.
    std::function<void(const Supplier &)> onOpenExisting{};
    std::function<std::vector<Product>(const QString &text)> searchProducts{};
    // The active product with that id, or none.
    std::function<std::optional<Product>(const QString &productId)> productById{};
    // A fresh id for a new supplier.
    std::function<QString()> newId{};
    // Where an every-N-days schedule of a new supplier starts.
    QDate today{};
};

enum class SupplierScheduleMode { weekdays, everyDays, none };

// A name the form suggests while a new supplier's name is typed: an existing supplier (a warning)
// or an entry of the built-in directory (a spelling).
struct SupplierNameSuggestion
{
    QString name;
    QString detail;
    std::optional<Supplier> existing;
    std::optional<KnownSupplier> known;
};

enum class SupplierFormField { name, email, everyDays };

// The supplier form's texts, schedule and products, and what they make; it records nothing.
class SupplierFormLogic final
{
public:
    explicit SupplierFormLogic(SupplierFormInputs inputs);

    bool isEditing() const { return _inputs.supplier.has_value(); }
    const SupplierFormInputs &inputs() const { return _inputs; }

    QString name;
    QString contact;
    QString phone;
    QString email;
    QString notes;
    QString everyDays;
    SupplierScheduleMode mode = SupplierScheduleMode::weekdays;

    const std::set<int> &weekdays() const { return _weekdays; }
    void toggleWeekday(int weekday);

    // Existing suppliers first (at most 3), then directory entries (at most 4); none when editing.
    std::vector<SupplierNameSuggestion> nameSuggestions() const;
    // A directory entry's legal name (or name) becomes the name; the suggestions go until it changes.
    void applyKnown(const KnownSupplier &known);

    const QString &search() const { return _search; }
    void setSearch(const QString &text);
    const std::vector<Product> &results() const { return _results; }
    bool isSupplied(const QString &productId) const { return _productIds.contains(productId); }
    // The results not yet supplied.
    std::vector<Product> unsupplied() const;
    // Enter in the search: the one unsupplied result, or the first when its code is the text typed.
    bool addFromSearch();
    void add(const std::vector<Product> &products);
    void remove(const QString &productId);
    void removeAll() { _productIds.clear(); }
    const QStringList &productIds() const { return _productIds; }

    std::optional<QString> error(SupplierFormField field) const;
    // The first field in error, in the order name, e-mail, every-N-days.
    std::optional<SupplierFormField> firstError() const;
    // The supplier made of the form, or none with the errors set.
    std::optional<Supplier> submit();

private:
    SupplierFormInputs _inputs;
    std::set<int> _weekdays;
    QStringList _productIds;
    QString _search;
    std::vector<Product> _results;
    std::optional<QString> _applied;
    std::optional<QString> _nameError;
    std::optional<QString> _emailError;
    std::optional<QString> _everyError;
};
