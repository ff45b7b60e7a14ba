#pragma once

#include <QPointer>
#include <QWidget>

class LDataTable;
class LDataTableFilterMenu;
class LMenuButton;
class LTapSurface;
class LTextController;
class LTextLabel;
class SBtn;
class SField;
class SSeg;

// The toolbar above a data table: count text, search field, views control, actions with the
// "Más" menu and the filter button. It changes only the table's state.
class LDataTableToolbar final : public QWidget
{
    Q_OBJECT

public:
    explicit LDataTableToolbar(LDataTable &table, QWidget *parent = nullptr);

    // True when the table asks for no toolbar at all.
    bool isEmpty() const;
    // Shows the table's state after a build.
    void refresh(int visibleCount);
    void openOrCloseFilters();

    SField *search() const { return _search; }
    LTapSurface *filterButton() const { return _filter; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;
    void rebuildActions(bool narrow);

    LDataTable &_table;
    LTextController *_query;
    LTextLabel *_count = nullptr;
    SField *_search = nullptr;
    SSeg *_views = nullptr;
    QList<SBtn *> _buttons;
    LMenuButton *_more = nullptr;
    LTapSurface *_filter = nullptr;
    QPointer<LDataTableFilterMenu> _menuContent;
    std::optional<bool> _actionsNarrow;
};

// The content of the filter menu: the views section, one section per group and the footer.
class LDataTableFilterMenu final : public QWidget
{
    Q_OBJECT

public:
    LDataTableFilterMenu(LDataTable &table, int visibleCount, QWidget *parent = nullptr);
    void refresh(int visibleCount);

    QSize sizeHint() const override;

private:
    LDataTable &_table;
};
