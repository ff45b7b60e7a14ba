#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// The period's sales as bars against the expected sales as a line, with one hover cell per
// bucket telling both amounts.
class VsChart final : public QWidget
{
    Q_OBJECT

public:
    using MoneyText = std::function<QString(qint64)>;

    VsChart(std::vector<QString> labels, std::vector<std::optional<qint64>> actual,
            std::vector<qint64> expected, const MoneyText &moneyCode, int height, QWidget *parent = nullptr);

    static QString tooltipOf(const QString &label, std::optional<qint64> actual, qint64 expected,
                             const MoneyText &moneyCode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<QString> _labels;
    std::vector<std::optional<qint64>> _actual;
    std::vector<qint64> _expected;
    std::vector<QWidget *> _cells;
};
