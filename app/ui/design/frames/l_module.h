#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>

class QScrollArea;

// Marks the screen of a module's current tab: screens below it know they are shown in a tab.
class LModuleScope final : public QWidget
{
    Q_OBJECT

public:
    explicit LModuleScope(QWidget *child, QWidget *parent = nullptr);

    // True when a scope stands above the place.
    static bool inTab(const QWidget *place);
};

struct LSubNavItem
{
    QVariant value{};
    QString label{};
    QString key{};
};

// A segmented sub-navigation between a few views of one screen. A tap reports the item's value,
// also the current one; the screen stores it and shows the new current value.
class LSubNav final : public QWidget
{
    Q_OBJECT

public:
    LSubNav(QList<LSubNavItem> items, QVariant current, std::function<void(const QVariant &)> onChange,
            QWidget *parent = nullptr);

    void setCurrent(const QVariant &current);
    QScrollArea *scroller() const { return _scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    QList<LSubNavItem> _items;
    QVariant _current;
    std::function<void(const QVariant &)> _onChange;
    QScrollArea *_scroll;
    QWidget *_track = nullptr;
};
