#pragma once

#include "ui/catalog_tools/bulk_update_logic.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class LTextController;
class LTextLabel;
class QBoxLayout;
class QProgressBar;
class StepJob;

struct BulkUpdateInputs
{
    BulkUpdateLogic::Selector selector;
    // Starts saving the changing products as a job of the register's runner, so it goes on when
    // the screen closes; the screen only follows it.
    std::function<QPointer<StepJob>(std::vector<BulkPlanItem> plan)> apply;
    QStringList departmentNames;
    std::function<void()> onClose{};
    // Whether the register sends its changes to a server; without one they stay here.
    bool withServer = true;
};

// "Cambio masivo": says which products, what changes, previews product by product and saves.
class BulkUpdateScreen final : public QWidget
{
    Q_OBJECT

public:
    BulkUpdateScreen(BulkUpdateInputs inputs, const CurrencyCatalog &currencies, QWidget *parent = nullptr);

    const BulkUpdateLogic &logic() const { return _logic; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void rebuildBody();
    void refresh();
    QWidget *form();
    QWidget *valueInput();
    QWidget *panel();
    QWidget *planPanel();
    void pressPrimary();
    void preview();
    void apply();
    QCoro::Task<> applyAsync();
    void follow(const QPointer<StepJob> &job);

    BulkUpdateInputs _inputs;
    BulkUpdateLogic _logic;
    bool _wide = true;
    LTextController *_search;
    LTextController *_value;
    LTextLabel *_subtitle = nullptr;
    QBoxLayout *_body = nullptr;
    QWidget *_bodyHost = nullptr;
    QProgressBar *_progress = nullptr;
    LTextLabel *_progressText = nullptr;
    // Null once the saving ended or the register closed.
    QPointer<StepJob> _saving;
};
