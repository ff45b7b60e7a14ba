#pragma once

#include "ui/catalog_tools/promotion_editor_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LTextController;
class PromotionRepository;
class QVBoxLayout;

// Everything the promotions editor of one product is handed.
struct PromotionsScreenInputs
{
    Product product{};
    // True when the product has stock about to expire: such a product may sell at a loss unasked.
    std::function<bool(const Product &)> nearExpiry{};
    // On: the compact form of a drawer or a dialog. Off: a screen of its own with the list.
    bool embedded = false;
    // Embedded only: the product's promotions under the form.
    bool showList = false;
    // After every add, switch and delete.
    std::function<void()> onChanged{};
    // Money with its currency code ("$25.00 MXN").
    std::function<QString(qint64)> moneyText{};
    // A new promotion id.
    std::function<QString()> newId{};
};

// The promotions of one product: a form that adds a bundle or a volume price (asking first when it
// would sell under the cost) and the list, in which each promotion is switched or deleted. Every
// change goes through the repository, which records it. An add, a switch or a delete runs once at a
// time: a second press while one is still open or saving does nothing.
class PromotionsScreen final : public QWidget
{
    Q_OBJECT

public:
    PromotionsScreen(PromotionRepository &repository, PromotionsScreenInputs inputs,
                     QWidget *parent = nullptr);
    ~PromotionsScreen() override;

    const PromotionEditorLogic &logic() const { return *_logic; }
    const std::vector<Promotion> &promotions() const { return _promotions; }
    // The error shown; empty when there is none.
    const QString &error() const { return _error; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildKindChooser();
    void rebuildFields();
    void rebuildFeedback();
    void rebuildList();
    void chooseKind(PromotionKind kind);
    void typed();
    void reload();
    void changed();
    // Starts an add unless one is still asking or saving.
    void runDetachedAdd();
    QCoro::Task<> add();
    void setActive(const Promotion &promotion, bool active);
    void remove(const QString &promotionId);
    // Runs a change of the repository; its failure becomes the error shown.
    bool storing(const std::function<void()> &change);

    PromotionRepository &_repository;
    PromotionsScreenInputs _inputs;
    std::unique_ptr<PromotionEditorLogic> _logic;
    std::vector<Promotion> _promotions;
    QString _error;
    bool _busy = false;
    LTextController *_quantity;
    LTextController *_price;
    QWidget *_kindChooser = nullptr;
    QVBoxLayout *_fields = nullptr;
    QVBoxLayout *_feedback = nullptr;
    QVBoxLayout *_list = nullptr;
};

// Shows an editor made of the given inputs in the dialog "Promociones de …", embedded and with its
// list; completes when the dialog closes.
QCoro::Task<> showPromotionsDialog(QPointer<QWidget> context, PromotionRepository &repository,
                                   PromotionsScreenInputs inputs);
