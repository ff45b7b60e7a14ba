#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LBackButton;
class LTextLabel;
class LWrapLayout;

// A page header a screen puts at the top of its own layout. Below 600 px of the width it is
// given it takes its narrow layout.
struct LHeaderSpec
{
    QString title{};
    std::optional<QString> subtitle{};
    QString subtitleKey{};
    std::function<void()> onBack{};
    std::optional<QString> backLabel{};
    QList<QWidget *> actions{};
};

class LHeader final : public QWidget
{
    Q_OBJECT

public:
    explicit LHeader(LHeaderSpec spec, QWidget *parent = nullptr);

    bool isNarrow() const;
    LBackButton *backButton() const { return _back; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool hasGroup() const;
    void applyMode(bool narrow);
    int arrange(int width, bool apply) const;

    LHeaderSpec _spec;
    LTextLabel *_title;
    LTextLabel *_subtitle = nullptr;
    LBackButton *_back = nullptr;
    QWidget *_group;
    LWrapLayout *_wrap;
    std::optional<bool> _narrow{};
};

// A whole screen. Shown by itself it builds the module frame and header; shown inside a module's
// tab it leaves title and back to the module and keeps its subtitle, actions and body.
struct LScreenSpec
{
    QString title{};
    std::optional<QString> subtitle{};
    QWidget *body = nullptr;
    std::function<void()> onBack{};
    QList<QWidget *> actions{};
};

class QVBoxLayout;

// Fills the host with a screen whose body is one padded column that scrolls: the settings pages of
// a device. Returns the column for the caller to fill and rebuild.
QVBoxLayout *lScrollingScreen(QWidget *host, const QString &title, std::function<void()> onBack);

class LScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit LScreen(LScreenSpec spec, QWidget *parent = nullptr);

    bool isInTab() const { return _inTab; }
    // The back action the screen shows: the given one, or closing its page when a navigator can.
    std::function<void()> backAction() const;

protected:
    bool event(QEvent *event) override;
    // Tab reads the page in the order its layouts place the controls: a page that redraws part of
    // itself (a promotion's fields) makes those controls anew, and they join the end of the
    // window's focus chain, after the controls drawn below them.
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void keepGiven();

    LScreenSpec _spec;
    bool _inTab = false;
    bool _hasBack = false;
    bool _built = false;
    QWidget *_content = nullptr;
};
