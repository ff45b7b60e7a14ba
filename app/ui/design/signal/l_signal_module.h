#pragma once

#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class LTextLabel;

// Places the four blocks of a module header (lead, summary, controls, actions) on one line when
// they fit in the width, else moves the controls alone to a second line.
class SHeaderFlow final : public QLayout
{
    Q_OBJECT

public:
    explicit SHeaderFlow(QWidget *parent = nullptr);
    ~SHeaderFlow() override;

    // Exactly four items, in the order lead, summary, controls, actions.
    void setBlocks(QWidget *lead, QWidget *summary, QWidget *controls, QWidget *actions);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(_items.size()); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // Whether the blocks stood on one line at the last layout.
    bool isOneLine() const { return _oneLine; }

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    mutable bool _oneLine = true;
};

struct SHeaderSpec
{
    QString title{};
    QWidget *subtitle = nullptr;
    QWidget *bolt = nullptr;
    std::function<void()> onBack{};
    QWidget *summary = nullptr;
    QList<QWidget *> controls{};
    QList<QWidget *> actions{};
};

// The header of a module screen: wide above 500 px (the header flow), a column otherwise. The
// controls it is given become its children.
class SHeader final : public QWidget
{
    Q_OBJECT

public:
    explicit SHeader(SHeaderSpec spec, QWidget *parent = nullptr);

    bool isWide() const { return _wide; }
    SHeaderFlow *flow() const { return _flow; }

private:
    void rebuild();
    QWidget *titleRow();
    QWidget *wrapGroup(const QList<QWidget *> &items, bool alignEnd);

    SHeaderSpec _spec;
    QList<QPointer<QWidget>> _given;
    bool _wide = false;
    bool _built = false;
    bool _showsSummary = false;
    QWidget *_content = nullptr;
    SHeaderFlow *_flow = nullptr;
};

struct SModuleSpec
{
    SHeader *header = nullptr;
    QWidget *body = nullptr;
    QWidget *drawer = nullptr;
    qreal drawerWidth = 420;
    bool scroll = false;
};

// The frame of every module screen: grey page, header, padded body and an optional drawer.
class SModule final : public QWidget
{
    Q_OBJECT

public:
    explicit SModule(SModuleSpec spec, QWidget *parent = nullptr);

    // The body's padding for the screen width.
    static QMargins bodyPadding(const QWidget *place);
    static QMargins bodyPaddingForWidth(int screenWidth);

    QWidget *bodyArea() const { return _bodyArea; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyPadding();

    SModuleSpec _spec;
    QWidget *_bodyArea;
    QWidget *_bodyHolder;
    QWidget *_drawerHolder = nullptr;
};
