#pragma once

#include "ui/design/tokens/l_tokens.h"

#include <QAbstractButton>
#include <QVariant>

#include <functional>
#include <optional>

class QVariantAnimation;

// One option of a choice: its value, its label and optionally the key its chip or pill carries.
struct LChoice
{
    QVariant value{};
    QString label{};
    QString key{};
};

using LChoiceAction = std::function<void(const QVariant &)>;

// A tappable face of the choice controls: it reports taps and shows whether it is selected, but a
// tap never selects it by itself.
class LChoiceFace : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LChoiceFace(QWidget *parent);
    bool isSelected() const { return _selected; }
    // Shows another selected state; the border moves to it over 200 ms.
    void setSelected(bool selected);

protected:
    void setFace(bool selected, std::function<void()> onTap);
    void nextCheckState() override {}
    // Enter chooses like Space, as the family's buttons do.
    void keyPressEvent(QKeyEvent *event) override;
    // How far the border has moved towards the selected look (animated over 200 ms).
    qreal borderProgress() const { return _border; }
    void animateBorder(bool animate);

private:
    bool _selected = false;
    std::function<void()> _onTap;
    qreal _border = 0;
    QVariantAnimation *_borderAnimation = nullptr;
};

// A chip of LChoiceChips.
class LChoiceChip final : public LChoiceFace
{
    Q_OBJECT

public:
    LChoiceChip(const LChoice &choice, bool selected, std::function<void()> onTap, qreal minHeight,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _label;
    qreal _minHeight;
};

// Equal-width chips filling a row.
class LChoiceChips final : public QWidget
{
    Q_OBJECT

public:
    LChoiceChips(const QList<LChoice> &options, const QVariant &selected, const LChoiceAction &onChanged,
                 qreal minHeight = 48, qreal gap = 8, QWidget *parent = nullptr);
    // Shows another selected value, as a screen does after the callback.
    void setSelected(const QVariant &selected);

private:
    QList<std::pair<QVariant, LChoiceChip *>> _chips;
};

struct LFilterPillSpec
{
    QString key{};
    QString label{};
    bool selected = false;
    std::function<void()> onTap{};
    qreal height = 36;
};

// A pill that shows a selected state; without a tap action it does not react.
class LFilterPill final : public LChoiceFace
{
    Q_OBJECT

public:
    explicit LFilterPill(LFilterPillSpec spec, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LFilterPillSpec _spec;
};

// Options as pills 32 high, wrapping with 9 between pills and between lines.
class LChoicePills final : public QWidget
{
    Q_OBJECT

public:
    LChoicePills(const QList<LChoice> &options, const QVariant &selected, const LChoiceAction &onChanged,
                 QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int flow(int width, bool apply) const;
    QList<LFilterPill *> _pills;
};

// The text form of a value in a segment's key: "Type.name" for an enumeration known to Qt.
QString choiceValueText(const QVariant &value);

// A compact segmented control; scaled down as a whole when it does not fit, never up.
class LSegmented final : public QWidget
{
    Q_OBJECT

public:
    LSegmented(const QList<std::pair<QVariant, QString>> &options, const QVariant &selected,
               const LChoiceAction &onChanged, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    qreal scale() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<qreal> segmentWidths() const;
    QList<std::pair<QVariant, QString>> _options;
    QVariant _selected;
    QList<QAbstractButton *> _segments;
};

struct LBrandTileColours
{
    QRgb badge;
    QRgb initials;
};

// The badge colours by palette index (modulo 6, also for negative indexes).
LBrandTileColours brandTileColours(int paletteIndex);

struct LBrandTileSpec
{
    QString key{};
    QString title{};
    QString subtitle{};
    bool selected = false;
    std::function<void()> onTap{};
    int paletteIndex = 0;
};

// A selectable tile for a company, with a coloured badge of its initials.
class LBrandTile final : public LChoiceFace
{
    Q_OBJECT

public:
    explicit LBrandTile(LBrandTileSpec spec, QWidget *parent = nullptr);

    static QString initials(const QString &name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LBrandTileSpec _spec;
};
