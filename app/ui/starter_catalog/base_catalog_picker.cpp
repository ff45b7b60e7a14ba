/*
 * Draws the departments of the starter catalogue as rows with checks, and under the open one a
 * search field and its products. A tap on a check or product works out a new set of left-out codes
 * and reports it to the owner; the picker redraws with that set only when setExcluded brings it
 * back. Opening a department or typing a search needs no owner: both are written to the shared
 * place, then the whole body or just the product list is built again. Widgets are replaced rather
 * than updated, so their look always comes from the set and place at the time they were built.
 */
#include "ui/starter_catalog/base_catalog_picker.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/line_icon/line_icon.h"
#include "ui/starter_catalog/base_catalog_preview.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A row the whole width of the picker that reacts to a tap on itself; its children keep theirs.
LTapSurface *pickerTapRow(const QString &key, std::function<void()> action)
{
    auto *row = new LTapSurface;
    row->setObjectName(key);
    row->setDisablesWithoutAction(false);
    // Keeps a tap on the row from moving the keyboard focus to it.
    row->setFocusPolicy(Qt::NoFocus);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->setAction(std::move(action));
    return row;
}

LTextLabel *pickerText(const QString &text, qreal size, int weight, QRgb colour)
{
    auto *label =
        new LTextLabel(text, LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(1);
    return label;
}

// The open/closed mark of a department: a chevron that points down, and up while it is open.
class PickerChevron final : public QWidget
{
public:
    // The mark never turns by itself: opening or closing a department rebuilds the rows with new
    // chevrons. The 18-pixel square leaves one pixel on each side of the 16-pixel icon.
    explicit PickerChevron(bool open)
        : _open(open)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the origin at the centre, the icon turns in place and its rectangle can run from -8
        // to 8.
        painter.translate(width() / 2.0, height() / 2.0);
        // The icon points right and positive angles turn clockwise, so 90 points it down and -90
        // up.
        painter.rotate(_open ? -90 : 90);
        paintLineIcon(painter, QRectF(-8, -8, 16, 16), LIcons::chevronRight(),
                      QColor::fromRgba(LPalette::muted), 2);
    }

private:
    bool _open;
};

} // namespace

// The departments are grouped once, from the member _spec because the parameter has been moved
// from by then; setExcluded does not group them again. The place is held by reference and must
// outlive the picker.
BaseCatalogPicker::BaseCatalogPicker(BaseCatalogPickerSpec spec, BaseCatalogPickerPlace &place,
                                     QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _place(place)
    , _departments(BaseCatalogPicking::departmentsOf(_spec.entries))
{
    setObjectName(QStringLiteral("catalog-picker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Does not call onChanged, so an owner may call it from inside that callback without starting a
// loop.
void BaseCatalogPicker::setExcluded(QSet<QString> excluded)
{
    _spec.excluded = std::move(excluded);
    rebuild();
}

// Leaves _spec.excluded as it is. Until setExcluded is called, a second tap on the same product
// reports the same set again.
void BaseCatalogPicker::report(QSet<QString> excluded)
{
    if (_spec.onChanged) {
        _spec.onChanged(std::move(excluded));
    }
}

void BaseCatalogPicker::rebuild()
{
    // A rebuild can start from a tap on a widget inside this body, so deletion waits for the event
    // loop instead of destroying the widget while its handler runs. Dropping the parent takes the
    // old body out of the layout right away.
    if (_body) {
        _body->hide();
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    // Pointed into the old body; openDepartment sets it again if a department is open.
    _products = nullptr;
    _body = new QWidget(this);
    layout()->addWidget(_body);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(pickerText(QStringLiteral("LO QUE SE VA A IMPORTAR"), 11, 700, LPalette::muted));
    auto *count = pickerText(
        BaseCatalogPicking::countText(BaseCatalogPicking::selectedCount(_spec.entries, _spec.excluded),
                                      static_cast<int>(_spec.entries.size())),
        20, 800, LPalette::ink);
    count->setObjectName(QStringLiteral("catalog-picker-count"));
    titles->addWidget(count);
    head->addLayout(titles, 1);
    // Offered only while something is left out; the empty set it reports means that everything is
    // taken.
    if (!_spec.excluded.isEmpty()) {
        head->addWidget(new LLinkButton({.key = QStringLiteral("catalog-picker-all"),
                                         .label = QStringLiteral("Volver a elegir todo"),
                                         .onPressed = [this] { report({}); }}),
                        0, Qt::AlignVCenter);
    }
    column->addLayout(head);
    auto *hint = new LTextLabel(QStringLiteral("Quita los departamentos o productos que no vendes. Toca un "
                                               "departamento para ver sus productos."),
                                LTextStyle{.size = 12.5, .colour = QColor::fromRgba(LPalette::muted)});
    hint->setMaxLines(0);
    column->addWidget(hint);

    auto *list = new QVBoxLayout;
    list->setSpacing(0);
    for (std::size_t at = 0; at < _departments.size(); ++at) {
        const BaseCatalogDepartment &department = _departments[at];
        if (at > 0) {
            list->addWidget(catalogueRule());
        }
        list->addWidget(departmentRow(department));
        // With no open department, or a name that is not in the list, no row matches and all stay
        // closed.
        if (_place.open == department.name) {
            list->addWidget(openDepartment(department));
        }
    }
    column->addLayout(list);
}

QWidget *BaseCatalogPicker::departmentRow(const BaseCatalogDepartment &department)
{
    const BaseCatalogTally tally = BaseCatalogPicking::tallyOf(department, _spec.excluded);
    const QString name = department.name;
    auto *row = pickerTapRow(QStringLiteral("catalog-dept-") + name, [this, name] {
        // Tapping the open department closes it, and tapping another switches to it, so at most
        // one is open. The search is cleared because it belonged to the department shown before.
        _place.open = _place.open == name ? std::nullopt : std::optional<QString>(name);
        _place.search.clear();
        rebuild();
    });
    row->setFixedHeight(BaseCatalogPicking::rowHeight);
    auto *across = new QHBoxLayout(row);
    across->setContentsMargins(4, 0, 4, 0);
    across->setSpacing(12);
    // The check counts as on from the first product taken and is mixed until all are: 7 of 12
    // shows mixed, 0 of 12 off.
    across->addWidget(
        new LCheck({.key = QStringLiteral("catalog-dept-check-") + name,
                    .value = tally.selected > 0,
                    .onChanged =
                        [this, department](bool) {
                            // The check's own new value is ignored; the result depends on the
                            // department's tally, so a tap on a mixed check takes all its
                            // products.
                            report(BaseCatalogPicking::toggledDepartment(department, _spec.excluded));
                        },
                    .mixed = tally.mixed()}));
    across->addWidget(pickerText(name, 14, 600, tally.selected > 0 ? LPalette::ink : LPalette::muted), 1,
                      Qt::AlignVCenter);
    auto *count = pickerText(BaseCatalogPicking::tallyText(tally), 13, 600, LPalette::muted);
    count->setObjectName(QStringLiteral("catalog-dept-count-") + name);
    across->addWidget(count, 0, Qt::AlignVCenter);
    across->addWidget(new PickerChevron(_place.open == name));
    return row;
}

QWidget *BaseCatalogPicker::openDepartment(const BaseCatalogDepartment &department)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(34, 4, 0, 8);
    column->setSpacing(6);
    // Starts with the kept search, so a rebuild after a change shows the same filtered products.
    auto *search = new QLineEdit(_place.search);
    search->setObjectName(QStringLiteral("catalog-search-") + department.name);
    auto *field = new LDecoratedInput(
        search,
        lInputDecoration({.hint = QStringLiteral("Buscar en ") + department.name, .icon = LIcons::search()}));
    column->addWidget(field);
    // Must have its layout before fillProducts runs, which reads that layout to clear and fill it.
    _products = new QWidget;
    auto *products = new QVBoxLayout(_products);
    products->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_products);
    fillProducts(department);
    // Typing redraws only the list, so the search field keeps the keyboard.
    connect(search, &QLineEdit::textChanged, this, [this, department](const QString &text) {
        // Stored first, because fillProducts reads the search from the place and not from the
        // field.
        _place.search = text;
        fillProducts(department);
    });
    return box;
}

void BaseCatalogPicker::fillProducts(const BaseCatalogDepartment &department)
{
    QLayout *holder = _products->layout();
    // A layout gives up ownership of an item it hands out, and deleting the item does not delete
    // its widget, so both are disposed of here. The widget is hidden at once since its deletion
    // comes later.
    while (QLayoutItem *item = holder->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const std::vector<BaseCatalogEntry> shown = BaseCatalogPicking::matching(department, _place.search);
    // The message takes one row's height, the same as the shortest product list.
    if (shown.empty()) {
        auto *none = pickerText(QStringLiteral("Nada coincide"), 13, 500, LPalette::muted);
        none->setAlignment(Qt::AlignCenter);
        none->setFixedHeight(BaseCatalogPicking::rowHeight);
        holder->addWidget(none);
        return;
    }
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const BaseCatalogEntry &entry : shown) {
        column->addWidget(productRow(entry));
    }
    auto *scroll = new LScrollArea;
    scroll->setObjectName(QStringLiteral("catalog-products"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Fits the rows to the visible width, which matters because there is no horizontal bar to
    // reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rows);
    // At 46 pixels a row and the default limit of 260, 3 products take 138 pixels, while 6 would
    // need 276 and scroll inside 260.
    scroll->setFixedHeight(
        BaseCatalogPicking::listHeight(static_cast<int>(shown.size()), _spec.maxListHeight));
    holder->addWidget(scroll);
}

QWidget *BaseCatalogPicker::productRow(const BaseCatalogEntry &entry)
{
    const bool selected = !_spec.excluded.contains(entry.code);
    const QString code = entry.code;
    // Copies the code, since the entry belongs to a list local to fillProducts that is gone before
    // any tap. The row and its check share this action, so either one flips the product.
    const auto toggle = [this, code] { report(BaseCatalogPicking::toggledProduct(code, _spec.excluded)); };
    auto *row = pickerTapRow(QStringLiteral("catalog-product-") + code, toggle);
    row->setFixedHeight(BaseCatalogPicking::rowHeight);
    auto *across = new QHBoxLayout(row);
    across->setContentsMargins(4, 0, 4, 0);
    across->setSpacing(12);
    across->addWidget(new LCheck({.value = selected, .onChanged = [toggle](bool) { toggle(); }}));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(pickerText(entry.description, 13.5, 600, selected ? LPalette::ink : LPalette::muted));
    texts->addWidget(pickerText(entry.code, 11, 500, LPalette::faint));
    across->addLayout(texts, 1);
    return row;
}
