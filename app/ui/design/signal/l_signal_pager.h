#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class LTextLabel;

// The page entries of a pager: page indexes from 0, with -1 for a gap shown as an ellipsis.
QList<int> pagerEntries(int page, int pages);

// The range of a page as the pager writes it: "1–10 de 25", or "0 de 0" with nothing at all.
QString pagerRangeText(int first, int last, int total);

struct SPagerSpec
{
    int first = 0;
    int last = 0;
    int total = 0;
    int page = 0;
    int pages = 1;
    std::function<void(int)> onPage{};
    // The lower corners of the bar, for a pager that closes a rounded frame.
    qreal bottomRadius = 0;
};

// The pager bar under a paged list: the range, the arrows and, above 500 px, the page numbers.
class SPager final : public QWidget
{
    Q_OBJECT

public:
    explicit SPager(SPagerSpec spec, QWidget *parent = nullptr);

    void setSpec(SPagerSpec spec);
    const SPagerSpec &spec() const { return _spec; }
    // The bar's whole height: the control height plus 11.
    static int barHeight(const QWidget *place);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    SPagerSpec _spec;
    QHBoxLayout *_row;
    bool _phone = false;
};

// A list of items of known heights cut into pages by the height it has, with a pager under it.
// It keeps only the current page.
struct SPagedListSpec
{
    int count = 0;
    std::function<qreal(int)> heightOf{};
    std::function<QWidget *(int)> itemBuilder{};
    std::function<QWidget *()> empty{};
};

class SPagedList final : public QWidget
{
    Q_OBJECT

public:
    explicit SPagedList(SPagedListSpec spec, QWidget *parent = nullptr);

    // New items; the current page stays.
    void setSpec(SPagedListSpec spec);
    int currentPage() const { return _page; }
    // The pages as item indexes, for the available height (the list's height less the pager).
    static QList<QList<int>> pagesFor(int count, const std::function<qreal(int)> &heightOf, qreal available);

    SPager *pager() const { return _pager; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    SPagedListSpec _spec;
    int _page = 0;
    QWidget *_items;
    SPager *_pager;
    QList<int> _shown;
    bool _built = false;
};
