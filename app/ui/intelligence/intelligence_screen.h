#pragma once

#include "data/intelligence/si_actions.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/intelligence/intelligence_logic.h"
#include "ui/intelligence/si_card_logic.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class SalesIntelligenceStore;
class StockSqlite;
class QVBoxLayout;
class SHeader;

// Asks the server to switch autonomous handling; true when it agreed.
using SiAutonomySwitch = std::function<QCoro::Task<bool>(bool on)>;

struct IntelligenceScreenInputs
{
    // This opening's suggestion actions, for the person who passed the gate.
    std::unique_ptr<SiActions> actions;
    CatalogSqlite &catalog;
    StockSqlite &stock;
    SalesIntelligenceStore &intelligence;
    const CurrencyCatalog &currencies;
    const Clock &clock;
    // An owner or administrator: approves, dismisses, steps and switches autonomy.
    bool canManage = false;
    // None when the register holds no server token.
    SiAutonomySwitch onAutonomy{};
    // Counts the stock of a product by hand; none leaves the button doing nothing.
    std::function<QCoro::Task<>(QPointer<QWidget> context, QString productId)> countStock{};
    // The screen's toasts and questions; the overlay's own when absent.
    std::function<void(const QString &message, LTone tone)> toast{};
    std::function<QCoro::Task<bool>(LConfirmSpec spec)> confirm{};
};

// "Sales Intelligence": the pending suggestions, decided one by one, with the KPIs and the
// autonomy switch. It runs no SQL of its own beyond the stores it is handed.
class IntelligenceScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit IntelligenceScreen(IntelligenceScreenInputs inputs, QWidget *parent = nullptr);
    ~IntelligenceScreen() override;

    IntelligenceLogic &logic() { return _logic; }
    SiActions &actions() { return *_inputs.actions; }
    // Reads the pending list again and redraws.
    void refresh();
    // The number of pending suggestions this person sees.
    int pendingCount();

    void approve(const SiSuggestion &suggestion);
    void dismiss(const SiSuggestion &suggestion);
    void undo(const QString &key);
    void setAutonomy(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QDateTime localNow() const;
    const SiSuggestionList &pending();
    void readSales(const std::shared_ptr<const SiSuggestionList> &list);
    void rebuild();
    SHeader *header(const SiSuggestionList &list);
    QWidget *kpis(const SiSuggestionList &list, bool row);
    QWidget *autonomyPanel();
    QWidget *list(const SiSuggestionList &list);
    QWidget *card(const SiSuggestion &suggestion);
    SiProductView productView(const QString &productId) const;
    void toast(const QString &message, LTone tone);
    void runAutoApproval();
    QCoro::Task<> switchAutonomy(bool on);
    QCoro::Task<> countStock(QString productId);
    int layoutWidth() const;
    // The widths between which the page looks the same: the list, panel and figures change only
    // across them.
    static int widthBand(int width);

    IntelligenceScreenInputs _inputs;
    IntelligenceLogic _logic;
    std::shared_ptr<const SiSuggestionList> _pending;
    std::shared_ptr<const SiSuggestionList> _salesOf;
    QHash<QString, QList<double>> _sales;
    bool _switching = false;
    bool _autoApprovalAsked = false;
    int _builtWidth = -1;
    QVBoxLayout *_frame;
    QPointer<QWidget> _content;
};
