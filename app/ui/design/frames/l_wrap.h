#pragma once

#include <QLayout>
#include <QList>

class QScrollArea;

// Lays its items out in lines like words: as many as fit on a line, then the next line. Items keep
// their size hint (held to the width); each is centred across its line.
class LWrapLayout final : public QLayout
{
    Q_OBJECT

public:
    LWrapLayout(qreal spacing, qreal runSpacing, QWidget *parent = nullptr);
    ~LWrapLayout() override;

    // Where the items of a line stand: from the left (the default) or against the right.
    void setAlignEnd(bool alignEnd);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(_items.size()); }

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The number of lines the items take in the width.
    int lineCount(int width) const;

private:
    int flow(const QRect &rect, bool apply, int *lines = nullptr) const;

    QList<QLayoutItem *> _items;
    qreal _spacing;
    qreal _runSpacing;
    bool _alignEnd = false;
};

// Empties a layout, nested layouts included; the controls it held go with the next event loop.
void lClearLayout(QLayout *layout);

// Takes a control out of sight for good: hidden, unnamed (so no lookup by key finds it while it
// waits) and deleted with the next event loop. Safe for the control whose tap led here.
void lDiscard(QWidget *control);

// Makes a scroll area a bare sideways strip: no frame, no scroll bars, the parent's background.
void lBareScroll(QScrollArea *scroll);

// The height a layout needs in a width: by width where its items wrap, else its natural height.
int lLayoutHeightForWidth(const QLayout *layout, int width);
