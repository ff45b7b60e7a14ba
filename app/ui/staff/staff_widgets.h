#pragma once

#include "domain/business/cashier.h"

#include <QWidget>

class LTextLabel;

// The red box in which a staff dialog shows the rule an action broke; hidden until it has one.
LTextLabel *staffErrorBox(QWidget *parent);

// A person's initials on a 48 × 48 square whose tone tells the state: red when deactivated, dark for
// the owner, blue for an administrator, light grey for a cashier.
class StaffAvatar final : public QWidget
{
    Q_OBJECT

public:
    explicit StaffAvatar(const Cashier &person, QWidget *parent = nullptr);

    const QString &initials() const { return _initials; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _initials;
    QColor _fill;
    QColor _ink;
};
