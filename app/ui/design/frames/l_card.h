#pragma once

#include <QMarginsF>
#include <QWidget>

#include <optional>

// A white card with an optional title and subtitle above its content.
struct LCardSpec
{
    std::optional<QString> title{};
    std::optional<QString> subtitle{};
    QWidget *child = nullptr;
    QMarginsF padding{14, 12, 14, 12};
};

class LCard final : public QWidget
{
    Q_OBJECT

public:
    explicit LCard(LCardSpec spec, QWidget *parent = nullptr);
};

// A titled card whose children stand in one column, 10 apart: the sections of a settings page.
LCard *columnCard(const QString &title, const QList<QWidget *> &children);

class LTextLabel;
// A line of a card's body that wraps as long as it needs: a status, an instruction, a reading.
LTextLabel *cardText(const QString &key, const QString &text, int weight = 400);
