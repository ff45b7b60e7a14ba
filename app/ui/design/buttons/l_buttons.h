#pragma once

#include "ui/design/buttons/l_button_base.h"
#include "ui/design/tokens/l_tokens.h"

// The filled button of a screen's or dialog's main action. Without a press action it is disabled.
struct LPrimaryButtonSpec
{
    QString key{};
    QString label{};
    std::function<void()> onPressed{};
    std::optional<QString> keyHint{};
    LIconRef icon{};
    LButtonTone tone = LButtonTone::blue;
    std::optional<qreal> height{};
    bool compact = false;
    bool onDark = false;
    bool fullWidth = false;
    bool autofocus = false;
};

// The flat tinted button of cancel, back and side actions.
struct LSecondaryButtonSpec
{
    QString key{};
    QString label{};
    std::function<void()> onPressed{};
    std::optional<QString> keyHint{};
    LIconRef icon{};
    std::optional<qreal> height{};
    bool accent = false;
    bool compact = false;
    bool danger = false;
    bool fullWidth = false;
    std::optional<qreal> fontSize{};
    bool onDark = false;
    // Narrower than the usual margin beside the label, for rows of several equal buttons.
    std::optional<qreal> sideInset{};
    // Takes the keyboard when first shown, for a layer whose first thing to do is this button.
    bool autofocus = false;
};

struct LBackButtonSpec
{
    QString key{};
    QString label{};
    std::function<void()> onPressed{};
};

struct LIconButtonSpec
{
    QString key{};
    LIconRef icon{};
    std::function<void()> onPressed{};
    std::optional<QString> tooltip{};
    std::optional<QColor> colour{};
    bool round = false;
    qreal size = 40;
};

struct LLinkButtonSpec
{
    QString key{};
    QString label{};
    std::function<void()> onPressed{};
    QColor colour = QColor::fromRgba(LPalette::accent);
    LIconRef icon{};
};

// Every colour, size and face a button is drawn with in one state: decided apart from the pixels
// so the rules can be read and tested as they are.
struct LButtonLook
{
    QColor fill{};
    QColor overlay{};
    QColor label{};
    QColor icon{};
    std::optional<QColor> keyHintColour{};
    qreal height = 44;
    qreal sideInset = 16;
    LTextStyle labelStyle{};
};

LButtonLook primaryButtonLook(const LPrimaryButtonSpec &spec, LButtonState state);
LButtonLook secondaryButtonLook(const LSecondaryButtonSpec &spec, LButtonState state);
LButtonLook backButtonLook(LButtonState state);

// A button drawn from its look in the current state: a rounded fill with its overlay and the
// content row. The fill and label colours change over 90 ms between states.
class LLookButton : public LButtonBase
{
    Q_OBJECT

public:
    LButtonLook look() const { return lookFor(state()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    explicit LLookButton(QWidget *parent);
    virtual LButtonLook lookFor(LButtonState state) const = 0;
    virtual LButtonContent contentFor(const LButtonLook &look) const = 0;
    std::pair<QColor, QColor> targetColours() const override;
    void paintEvent(QPaintEvent *event) override;
};

class LPrimaryButton final : public LLookButton
{
    Q_OBJECT

public:
    explicit LPrimaryButton(LPrimaryButtonSpec spec, QWidget *parent = nullptr);
    void setSpec(LPrimaryButtonSpec spec);
    const LPrimaryButtonSpec &spec() const { return _spec; }

protected:
    LButtonLook lookFor(LButtonState state) const override { return primaryButtonLook(_spec, state); }
    LButtonContent contentFor(const LButtonLook &look) const override;

private:
    LPrimaryButtonSpec _spec;
};

class LSecondaryButton final : public LLookButton
{
    Q_OBJECT

public:
    explicit LSecondaryButton(LSecondaryButtonSpec spec, QWidget *parent = nullptr);
    void setSpec(LSecondaryButtonSpec spec);
    const LSecondaryButtonSpec &spec() const { return _spec; }

protected:
    LButtonLook lookFor(LButtonState state) const override { return secondaryButtonLook(_spec, state); }
    LButtonContent contentFor(const LButtonLook &look) const override;

private:
    LSecondaryButtonSpec _spec;
};

class LBackButton final : public LLookButton
{
    Q_OBJECT

public:
    explicit LBackButton(LBackButtonSpec spec, QWidget *parent = nullptr);
    void setSpec(LBackButtonSpec spec);

protected:
    LButtonLook lookFor(LButtonState state) const override { return backButtonLook(state); }
    LButtonContent contentFor(const LButtonLook &look) const override;

private:
    LBackButtonSpec _spec;
};

class LIconButton final : public LButtonBase
{
    Q_OBJECT

public:
    explicit LIconButton(LIconButtonSpec spec, QWidget *parent = nullptr);
    void setSpec(LIconButtonSpec spec);
    // The colour the icon is drawn in: grey without a press action.
    QColor iconColour() const;

    QSize sizeHint() const override;

protected:
    std::pair<QColor, QColor> targetColours() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    LIconButtonSpec _spec;
};

class LLinkButton final : public LButtonBase
{
    Q_OBJECT

public:
    explicit LLinkButton(LLinkButtonSpec spec, QWidget *parent = nullptr);
    void setSpec(LLinkButtonSpec spec);
    QColor labelColour() const;

    QSize sizeHint() const override;

protected:
    std::pair<QColor, QColor> targetColours() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    LTextStyle labelStyle() const;
    LLinkButtonSpec _spec;
};
