#pragma once

#include "ui/design/tokens/l_tokens.h"

#include <QWidget>

#include <optional>

// A tinted message: the tone's tint behind, its ink for icon and text.
class LNote final : public QWidget
{
    Q_OBJECT

public:
    LNote(const QString &text, LTone tone, const QString &icon = {}, QWidget *parent = nullptr);

    const QString &text() const { return _text; }
    LTone tone() const { return _tone; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    LTone _tone;
    QString _icon;
};

// A captioned box around one control.
class LInfoBox final : public QWidget
{
    Q_OBJECT

public:
    LInfoBox(const std::optional<QString> &caption, QWidget *child,
             const std::optional<QColor> &fill = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _fill;
};

// A tinted square holding a tone icon, for the body of a dialog.
class LDialogIcon final : public QWidget
{
    Q_OBJECT

public:
    LDialogIcon(const QString &icon, LTone tone, qreal size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    LTone _tone;
    qreal _size;
};

// Closes the route it stands in on Esc, and only when that route is the topmost one, so one Esc
// closes one dialog. It listens to every key of the application while it is on screen, unless its
// content answers Esc itself.
class LEscapeCloses final : public QWidget
{
    Q_OBJECT

public:
    explicit LEscapeCloses(QWidget *child, QWidget *parent = nullptr);
    ~LEscapeCloses() override;

    // Marks a dialog's content that answers Esc itself, as one that may decline to close does.
    static void leaveEscapeTo(QWidget *content);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool _listening = false;
    bool _contentAnswers = false;
};
