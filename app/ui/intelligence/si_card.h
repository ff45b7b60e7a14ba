#pragma once

#include "domain/cash/currency.h"
#include "ui/intelligence/intelligence_logic.h"
#include "ui/intelligence/si_card_logic.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// Everything one card shows and what its controls do; a control without its action is disabled.
struct SiCardSpec
{
    SiSuggestion suggestion;
    Currency primary{};
    int screenWidth = 1280;
    std::optional<QString> valueText{};
    std::optional<QString> approveLabel{};
    std::vector<SiFact> keyFacts{};
    std::vector<SiFact> whyFacts{};
    std::optional<QList<double>> sales{};
    bool open = false;
    // The product's unit key, for the sales line.
    QString unit = QStringLiteral("unit");
    std::function<void(int direction)> onStep{};
    // Present only for a doubtful stock figure.
    std::function<void()> onCount{};
    std::function<void()> onApprove{};
    std::function<void()> onDismiss{};
    std::function<void()> onToggle{};
};

// One pending suggestion: head, actions, the facts strip and, while open, the reasons.
class SiCard final : public QWidget
{
    Q_OBJECT

public:
    explicit SiCard(SiCardSpec spec, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *head();
    QWidget *actions();
    QWidget *strip();
    QWidget *reasons();

    SiCardSpec _spec;
    QString _productId;
    QString _key;
};

// A suggestion decided during this visit, with its undo.
class SiDoneRow final : public QWidget
{
    Q_OBJECT

public:
    SiDoneRow(const SiDone &done, int screenWidth, std::function<void()> onUndo, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
