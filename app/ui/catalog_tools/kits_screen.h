#pragma once

#include "ui/catalog_tools/kits_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class KitRepository;
class LSearchField;
class LTextController;
class LTextLabel;
class QVBoxLayout;

struct KitsScreenInputs
{
    KitRepository *kits = nullptr;
    // The editor's service, saver, creator and product look-up.
    KitEditorInputs editor;
    // Active products for a search text, at most 20.
    std::function<std::vector<Product>(const QString &text)> lookup;
    // The stock of a product; absent while the inventory module is off.
    std::function<double(const QString &productId)> stockOf{};
    // An amount with its currency code, "$12.34 MXN".
    std::function<QString(qint64)> money;
};

// The product search of the kit editor: a field and, while it holds text, the first six products
// found. Picking one hands it over and clears the field; Enter picks the only one found, and in
// the empty field does `onEmptyEnter` (the editor's save).
class KitSearchPicker final : public QWidget
{
    Q_OBJECT

public:
    KitSearchPicker(const QString &key, const QString &hint,
                    std::function<std::vector<Product>(const QString &)> lookup,
                    std::function<QString(qint64)> money, std::function<void(const Product &)> onPicked,
                    std::function<void()> onEmptyEnter = {}, QWidget *parent = nullptr);

private:
    void refresh();
    void pick(Product product);
    void submit();

    QString _key;
    std::function<std::vector<Product>(const QString &)> _lookup;
    std::function<QString(qint64)> _money;
    std::function<void(const Product &)> _onPicked;
    std::function<void()> _onEmptyEnter;
    LTextController *_text;
    QVBoxLayout *_results;
    std::vector<Product> _found;
};

// The list of kits with what each one holds, its cost, margin and how many the stock allows.
class KitsScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit KitsScreen(KitsScreenInputs inputs, QWidget *parent = nullptr);

    void rebuild();

private:
    QWidget *card(const Kit &kit, int index);
    QCoro::Task<> edit(std::optional<Kit> kit);
    QCoro::Task<> removeKit(Kit kit, QString name);

    KitsScreenInputs _inputs;
    QVBoxLayout *_body;
};

// Opens the kit editor over the context: the kit to edit, or a new one that starts with
// `withComponent`. True once the kit was saved.
QCoro::Task<bool> showKitEditor(QWidget *context, KitsScreenInputs inputs, std::optional<Kit> kit,
                                std::optional<Product> withComponent);
