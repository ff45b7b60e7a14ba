#pragma once

#include <QStackedWidget>

#include <functional>

// A stack of pages, the top one shown. A page may refuse to be closed.
class LNavigator final : public QStackedWidget
{
    Q_OBJECT

public:
    explicit LNavigator(QWidget *parent = nullptr);

    // Shows the page on top; mayClose, when given, is asked before the page is closed.
    void push(QWidget *page, std::function<bool()> mayClose = {});
    bool canPop() const { return count() > 1; }
    // Closes the top page when there is one below it and the page allows it.
    bool maybePop();
    // Whether the page holding the place is not the first one.
    bool isAboveFirst(const QWidget *place) const;

    // The nearest navigator above the place, or none.
    static LNavigator *of(const QWidget *place);

private:
    QList<std::function<bool()>> _guards;
};
