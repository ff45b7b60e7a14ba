/*
 * Holds the state behind the supplier form and turns it into a supplier. The constructor fills the
 * texts, weekdays and product ids from the supplier being edited, or just the product ids for a
 * new one. While the user types, the name drives the suggestions, and a search fills a result list
 * from which products move into the supplied ids. Submitting validates the current texts, keeps
 * one error per checked field and builds the supplier only when none is set.
 */
#include "ui/purchasing/supplier_form_logic.h"

#include "domain/base/text_fold.h"

#include <QRegularExpression>

namespace {

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// The second argument must already be folded; only the name is folded here. With "grupo norte" as
// the folded name, "nor" matches through its second word, while "grupo n" matches only through the
// whole-name test, since no single word contains a space.
bool nameStartsWith(const QString &name, const QString &folded)
{
    const QString whole = foldText(name);
    if (whole.startsWith(folded)) {
        return true;
    }
    const QStringList words = whole.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(),
                       [&folded](const QString &word) { return word.startsWith(folded); });
}

} // namespace

SupplierFormLogic::SupplierFormLogic(SupplierFormInputs inputs)
    : _inputs(std::move(inputs))
{
    if (const std::optional<Supplier> &edited = _inputs.supplier) {
        name = edited->name;
        contact = edited->contact.value_or(QString());
        phone = edited->phone.value_or(QString());
        email = edited->email.value_or(QString());
        notes = edited->notes.value_or(QString());
        if (edited->schedule.everyDays) {
            everyDays = QString::number(*edited->schedule.everyDays);
        }
        _weekdays = edited->schedule.weekdays;
        _productIds = edited->productIds;
        // Weekdays win when a stored schedule has both kinds; the day count still stays in its
        // text field.
        mode = !_weekdays.empty()           ? SupplierScheduleMode::weekdays
               : edited->schedule.everyDays ? SupplierScheduleMode::everyDays
                                            : SupplierScheduleMode::none;
    } else {
        // Repeated ids are dropped but the first-seen order is kept, so A, B, A gives A, B.
        for (const QString &id : _inputs.initialProductIds) {
            if (!_productIds.contains(id)) {
                _productIds.append(id);
            }
        }
    }
}

void SupplierFormLogic::toggleWeekday(int weekday)
{
    // Erase returns how many elements it removed, so 0 means the day was absent and has to be
    // added.
    if (!_weekdays.erase(weekday)) {
        _weekdays.insert(weekday);
    }
}

std::vector<SupplierNameSuggestion> SupplierFormLogic::nameSuggestions() const
{
    std::vector<SupplierNameSuggestion> suggestions;
    const QString typed = name.trimmed();
    // After a directory entry is applied, the name equals the remembered one and the list stays
    // empty; any edit beyond outer spaces brings suggestions back.
    if (isEditing() || typed.size() < 2 || (_applied && typed == *_applied)) {
        return suggestions;
    }
    const QString folded = foldText(typed);
    bool exact = false;
    QStringList existingNames;
    // The loop runs on after three suggestions because the exact-match test and the list of names
    // passed to the directory lookup need every existing supplier.
    for (const Supplier &supplier : _inputs.existingSuppliers) {
        existingNames.append(supplier.name);
        exact = exact || foldText(supplier.name) == folded;
        if (suggestions.size() < 3 && nameStartsWith(supplier.name, folded)) {
            suggestions.push_back(
                {supplier.name, QStringLiteral("Ya está en tus proveedores"), supplier, {}});
        }
    }
    // A name that is already taken shows only the warnings, with no directory spellings beside
    // them.
    if (exact) {
        return suggestions;
    }
    for (const KnownSupplier &known : suggestKnownSuppliers(typed, existingNames)) {
        if (foldText(known.name) == folded) {
            continue;
        }
        const QString detail =
            known.legalName ? *known.legalName + QStringLiteral(" · ") + known.category : known.category;
        suggestions.push_back({known.name, detail, {}, known});
    }
    return suggestions;
}

void SupplierFormLogic::applyKnown(const KnownSupplier &known)
{
    name = known.legalName.value_or(known.name);
    _applied = name;
    _nameError.reset();
}

void SupplierFormLogic::setSearch(const QString &text)
{
    _search = text;
    // A blank search, or a form given no search function, empties the results instead of keeping
    // the previous ones.
    if (text.trimmed().isEmpty() || !_inputs.searchProducts) {
        _results.clear();
    } else {
        _results = _inputs.searchProducts(text);
    }
}

std::vector<Product> SupplierFormLogic::unsupplied() const
{
    std::vector<Product> open;
    for (const Product &product : _results) {
        if (!isSupplied(product.id)) {
            open.push_back(product);
        }
    }
    return open;
}

bool SupplierFormLogic::addFromSearch()
{
    const std::vector<Product> open = unsupplied();
    // With several candidates only the first is compared with the typed code: for "12", results
    // coded 12 and 120 add the first, but 120 and 12 add nothing.
    if (open.size() == 1 || (open.size() > 1 && open.front().code == _search.trimmed())) {
        add({open.front()});
        return true;
    }
    return false;
}

void SupplierFormLogic::add(const std::vector<Product> &products)
{
    for (const Product &product : products) {
        if (!_productIds.contains(product.id)) {
            _productIds.append(product.id);
        }
    }
    // The search is reset even when every product was already supplied.
    _search.clear();
    _results.clear();
}

void SupplierFormLogic::remove(const QString &productId)
{
    _productIds.removeAll(productId);
}

std::optional<QString> SupplierFormLogic::error(SupplierFormField field) const
{
    switch (field) {
    case SupplierFormField::name:
        return _nameError;
    case SupplierFormField::email:
        return _emailError;
    case SupplierFormField::everyDays:
        return _everyError;
    }
    return std::nullopt;
}

std::optional<SupplierFormField> SupplierFormLogic::firstError() const
{
    for (SupplierFormField field :
         {SupplierFormField::name, SupplierFormField::email, SupplierFormField::everyDays}) {
        if (error(field)) {
            return field;
        }
    }
    return std::nullopt;
}

std::optional<Supplier> SupplierFormLogic::submit()
{
    static const QRegularExpression emailShape(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    const QString trimmedName = name.trimmed();
    const std::optional<QString> trimmedEmail = trimmedOrNone(email);
    bool whole = false;
    // The flag stays false for text that is not a whole number, such as "" or "3.5". That matters
    // only in every-N-days mode; other modes ignore the text.
    const int every = everyDays.trimmed().toInt(&whole);
    _nameError = trimmedName.isEmpty()
                     ? std::optional<QString>(QStringLiteral("El proveedor necesita un nombre"))
                     : std::nullopt;
    _everyError = mode == SupplierScheduleMode::everyDays && (!whole || every < 1)
                      ? std::optional<QString>(QStringLiteral("Captura cada cuántos días pasa"))
                      : std::nullopt;
    _emailError = trimmedEmail && !emailShape.match(*trimmedEmail).hasMatch()
                      ? std::optional<QString>(QStringLiteral("El correo no parece válido"))
                      : std::nullopt;
    // All three errors are recomputed before this test, so one submit reports every bad field and
    // clears those since corrected.
    if (firstError()) {
        return std::nullopt;
    }
    // Only the chosen mode's data is copied, so weekdays ticked before switching to another mode
    // are not saved.
    VisitSchedule schedule;
    if (mode == SupplierScheduleMode::weekdays) {
        schedule.weekdays = _weekdays;
    } else if (mode == SupplierScheduleMode::everyDays) {
        schedule.everyDays = every;
        // An edited supplier keeps its stored start date, so saving again does not move it to
        // today; today fills in when there is none.
        const std::optional<QDate> since = _inputs.supplier ? _inputs.supplier->schedule.since : std::nullopt;
        schedule.since = since.value_or(_inputs.today);
    }
    Supplier made;
    // Editing keeps the id and the active flag; a new supplier gets an empty id if no generator
    // was supplied.
    made.id = _inputs.supplier ? _inputs.supplier->id : (_inputs.newId ? _inputs.newId() : QString());
    made.name = trimmedName;
    made.contact = trimmedOrNone(contact);
    made.phone = trimmedOrNone(phone);
    made.notes = trimmedOrNone(notes);
    made.email = trimmedEmail;
    made.schedule = schedule;
    made.productIds = _productIds;
    made.active = _inputs.supplier ? _inputs.supplier->active : true;
    return made;
}
