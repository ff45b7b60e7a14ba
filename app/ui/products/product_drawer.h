#pragma once

#include "ui/products/product_drawer_logic.h"
#include "ui/products/product_image_picker.h"
#include "ui/products/product_insights.h"
#include "ui/products/product_photo.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class FileSelectorPlugin;
class LTextController;
class LTextLabel;
class QVBoxLayout;
class SBtn;

// What the products screen hands the drawer of one product.
struct ProductDrawerInputs
{
    DrawerLink *link = nullptr;
    Product product;
    ProductInsights insights;
    QStringList departments;
    TaxRate storeTax = TaxRate::of(1600);
    bool bulkAllowed = true;
    bool wholesaleEnabled = true;
    // The promotions editor of the product, shown in "Nueva promoción".
    std::function<QWidget *()> promoEditor{};
    // Opens the product's promotions editor whole, over the products screen, from the price tab;
    // completes when it closes.
    std::function<QCoro::Task<>()> openPromotions{};
    std::function<QCoro::Task<>()> newKit{};
    std::function<QCoro::Task<>(QString kitProductId)> openKit{};
    // Absent while the inventory module is off.
    std::optional<double> stock;
    std::function<QCoro::Task<>()> onClose{};
    // True once saved; false when the saver refused (the gate said no, the screen went away).
    std::function<QCoro::Task<bool>(ProductDraft)> onSave{};
    bool compact = false;
    // The register's photo store; absent before it exists, and then only the icon shows.
    std::optional<ProductPhotoSource> photos{};
    // What the photo dialog's picker asks of the photo store; absent, the photo cannot be changed.
    std::optional<ProductPhotoLookups> photoPicker{};
    FileSelectorPlugin *files = nullptr;
    // Money with its currency code ("$25.00 MXN"), and that code.
    std::function<QString(qint64)> moneyText{};
    QString currencyCode = QStringLiteral("MXN");
    std::function<QDateTime()> now{};
    // Asks the acting cashier's permission before a supplier is unlinked; absent, it is granted.
    std::function<QCoro::Task<bool>(QPointer<QWidget> place)> allowUnlink{};
};

// The side panel of one product: header, tabs, the selected tab's body and the footer that saves.
// Edits stay in the drawer until "Guardar"; the screen hands back the stored product afterwards.
class ProductDrawer final : public QWidget
{
    Q_OBJECT

public:
    explicit ProductDrawer(ProductDrawerInputs inputs, QWidget *parent = nullptr);
    ~ProductDrawer() override;

    // The product as now stored; the edits made so far stay.
    void setProduct(const Product &product);
    // The stock as it stands after a movement recorded from here.
    void setStock(std::optional<double> stock);
    const DrawerFields &fields() const { return _fields; }
    bool hasUnsavedChanges() const;
    // The photo chosen in the photo dialog, handed to the saver with the draft; none when no new
    // photo was picked (or it was removed).
    const std::optional<EncodedProductImage> &pickedPhoto() const { return _pickedPhoto; }
    QString selectedTab() const;
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *header();
    QWidget *tabRow();
    QWidget *summary();
    QWidget *generalTab();
    QWidget *priceTab();
    QWidget *stockTab();
    QWidget *suppliersTab();
    QWidget *promotionsTab();
    QWidget *footer();
    QWidget *field(const QString &label, const QString &key, int index, bool money);
    void refreshLive();

    QCoro::Task<> save();
    QCoro::Task<> deactivate();
    QCoro::Task<> printLabel();
    QCoro::Task<> changePhoto();
    QCoro::Task<> runStockAction(ProductStockAction action);
    QCoro::Task<> link(QString supplierId, bool linked);
    QCoro::Task<> newSupplier();
    QCoro::Task<> newPromotion();
    QCoro::Task<> awaitThenRebuild(QCoro::Task<> task);
    // Runs a step the drawer set going; its failure becomes a red toast while the drawer is shown.
    void start(QCoro::Task<> task);
    void toast(const QString &message, bool error);

    ProductDrawerInputs _inputs;
    DrawerFields _fields;
    std::optional<EncodedProductImage> _pickedPhoto;
    std::array<LTextController *, 8> _controllers{};
    bool _saving = false;
    bool _supplierMenuOpen = false;
    QVBoxLayout *_column;
    std::vector<LTextLabel *> _priceFigures;
    std::vector<LTextLabel *> _marginFigures;
    LTextLabel *_problem = nullptr;
    SBtn *_saveButton = nullptr;
};
