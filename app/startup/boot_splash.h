#pragma once

#include <QWidget>

#include <optional>

// The brand mark above a small spinner, and a message under it when one is given.
class BootSplash final : public QWidget
{
    Q_OBJECT

public:
    explicit BootSplash(const std::optional<QString> &message, QWidget *parent = nullptr);
};

// A circular progress spinner, 20 px with a 2.4 px stroke.
class BootSpinner final : public QWidget
{
    Q_OBJECT

public:
    explicit BootSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _angle = 0;
    int _timer = 0;
};
