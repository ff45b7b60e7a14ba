#pragma once

#include "ui/design/tokens/l_tokens.h"

#include <QWidget>

// The drawing a tag box shows for a tone when it is given no leading part; neutral has none.
const QString &toneTagIcon(LTone tone);

// The box shared by pills and tags: a leading part, then the label, on a 22 px rounded box.
// The leading part is a control the caller gives, the tone's dot, or the tone's icon.
class LTagBox : public QWidget
{
    Q_OBJECT

public:
    enum class Leading { none, control, dot, toneIcon };

    LTagBox(const QString &label, LTone tone, Leading leading, QWidget *leadingControl, QWidget *parent);

    Leading leading() const { return _leading; }
    LTone tone() const { return _tone; }
    const QString &label() const { return _label; }
    QColor background() const;
    QColor labelColour() const;
    qreal leftInset() const { return _leading == Leading::none ? 7 : 5; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal leadingWidth() const;

    QString _label;
    LTone _tone;
    Leading _leading;
    QWidget *_control;
};

// A status pill: with dot on, the tone's dot (any leading control is ignored); otherwise the
// leading control, or the tone's icon.
class LPill final : public LTagBox
{
    Q_OBJECT

public:
    LPill(const QString &label, LTone tone, bool dot = false, QWidget *leading = nullptr,
          QWidget *parent = nullptr);
};

// A tag with the tone's icon.
class LTag final : public LTagBox
{
    Q_OBJECT

public:
    LTag(const QString &label, LTone tone, QWidget *parent = nullptr);
};

// An upper-case section caption.
class LLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit LLabel(const QString &text, QWidget *parent = nullptr);
    const QString &shownText() const { return _text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

// A person's initials on a tile whose tone follows from the name.
class LAvatar final : public QWidget
{
    Q_OBJECT

public:
    LAvatar(const QString &name, qreal size, QWidget *parent = nullptr);

    static QString initialsOf(const QString &name);
    // The same name gives the same tone on every run.
    static LTone toneOf(const QString &name);
    // The name's hash: FNV-1a over its UTF-16 code units, the same in every process.
    static quint32 stableHash(const QString &name);

    LTone tone() const { return _tone; }
    const QString &initials() const { return _initials; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _initials;
    LTone _tone;
    qreal _size;
};

// An icon on a tinted tile.
class LIconTile final : public QWidget
{
    Q_OBJECT

public:
    LIconTile(const QString &icon, LTone tone, qreal size, QWidget *parent = nullptr);

    LTone tone() const { return _tone; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    LTone _tone;
    qreal _size;
};
