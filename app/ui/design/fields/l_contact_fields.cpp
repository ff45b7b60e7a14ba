/*
 * Builds a phone field and an e-mail field, each around a styled line edit. The phone field splits
 * the caller's text once, on construction, into a country and a national number; from then on
 * edits and choices of country go the other way, through sync(), into the caller's controller. The
 * e-mail field runs rebuild() after edits, picks and loss of focus to renew its error and its
 * suggestion chips. The country box, menu rows and chips are tap surfaces that measure and paint
 * themselves, so their sizeHint() and paintEvent() must use the same offsets.
 */
#include "ui/design/fields/l_contact_fields.h"

#include "ui/design/buttons/l_tap.h"
#include "ui/design/fields/l_email_check.h"
#include "ui/design/fields/l_input_binding.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/line_icon/line_icon.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace {

// No frame and a transparent base let whatever lies behind the input show through.
void styleInput(QLineEdit *input, qreal size = 15)
{
    input->setFrame(false);
    input->setFont(lFont(size, 500));
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgba(LPalette::ink));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(LPalette::faint));
    input->setPalette(palette);
}

LTextStyle countryLabelStyle()
{
    return {
        .size = 14, .weight = 700, .colour = QColor::fromRgba(LPalette::ink), .figures = LFigures::tabular};
}

const QString &dropDown()
{
    static const QString glyph = QStringLiteral("<path d=\"m7 10 5 5 5-5\"/>");
    return glyph;
}

// The grey country box; it shows the chosen country's label.
class CountrySelector final : public LTapSurface
{
public:
    CountrySelector(const PhoneCountry &country, QWidget *parent)
        : LTapSurface(parent)
        , _country(country)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        setToolTip(QStringLiteral("País del teléfono"));
        // A stop of the Tab chain before the number: the country is chosen by keys as by taps.
        setFocusPolicy(Qt::StrongFocus);
    }

    // The label's width can differ by country, so the layout must ask sizeHint() again besides the
    // repaint.
    void setCountry(const PhoneCountry &country)
    {
        _country = country;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // Left inset, label, gap, arrow, right inset: a label of 50 gives 12 + 50 + 4 + 20 + 8 =
        // 94, and the arrow is painted from 66 to 86.
        return {int(std::ceil(12 + naturalTextWidth(_country.label(), countryLabelStyle()) + 4 + 20 + 8)),
                48};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::quietFill));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        const LTextStyle style = countryLabelStyle();
        const qreal line = style.lineBox();
        const qreal labelWidth = naturalTextWidth(_country.label(), style);
        paintText(painter, QRectF(12, (height() - line) / 2, labelWidth + 1, line), _country.label(), style,
                  1);
        paintLineIcon(painter, QRectF(12 + labelWidth + 4, (height() - 20) / 2.0, 20, 20), dropDown(),
                      QColor::fromRgba(LPalette::secondaryText), 2);
    }

private:
    PhoneCountry _country;
};

// One row of the country menu: the dialling code in a column of its own, then the name.
class CountryEntry final : public LTapSurface
{
public:
    CountryEntry(const PhoneCountry &country, bool current, std::function<void()> onTap, QWidget *parent)
        : LTapSurface(parent)
        , _country(country)
        , _current(current)
    {
        setObjectName(QStringLiteral("phone-country-") + country.code());
        setAction(std::move(onTap));
        setFixedHeight(48);
    }

    QSize sizeHint() const override
    {
        return {int(std::ceil(16 + 64 + naturalTextWidth(_country.name(), style()) + 16)), 48};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The current country stays marked, hovered or not, and its colour wins over the hover
        // colour.
        if (_current || isHovered()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(_current ? 0xFFEAF2FF : LPalette::page));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const LTextStyle text = style();
        LTextStyle code = text;
        // Figures of equal width line the codes' digits up from row to row.
        code.figures = LFigures::tabular;
        const qreal line = text.lineBox();
        const qreal top = (height() - line) / 2;
        paintText(painter, QRectF(16, top, 64, line), QStringLiteral("+") + _country.dialCode(), code, 1);
        // The name starts at 80 however long the dialling code is; a row 260 wide leaves it 260 -
        // 96 = 164.
        paintText(painter, QRectF(16 + 64, top, width() - 16 - 64 - 16, line), _country.name(), text, 1);
    }

private:
    LTextStyle style() const
    {
        return {.size = 14,
                .weight = _current ? 700 : 500,
                .colour = QColor::fromRgba(_current ? LPalette::accent : LPalette::ink)};
    }

    PhoneCountry _country;
    bool _current;
};

// An input filter that looks only at its second argument and keeps ASCII digits, spaces,
// parentheses and hyphens. Letters and a plus sign are dropped, so "+34 600-11a" becomes "34
// 600-11".
QString phoneCharacters(const QString &, const QString &after)
{
    QString kept;
    for (const QChar c : after) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') || c == QLatin1Char('(')
            || c == QLatin1Char(')') || c == QLatin1Char('-')) {
            kept += c;
        }
    }
    return kept;
}

} // namespace

LPhoneField::LPhoneField(LPhoneFieldSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _national(new LTextController({}, this))
    , _input(new QLineEdit)
    , _menu(new LMenuController(this))
{
    // A null controller is allowed: an empty text is parsed here, and sync() later writes nowhere.
    const PhoneCountry::Parsed parsed = PhoneCountry::parse(
        _spec.controller != nullptr ? _spec.controller->text() : QString(), _spec.storeCountry);
    _country = parsed.country;
    // Set before the binding exists, so filling in the parsed number does not run sync() and
    // rewrite the caller's text during construction.
    _national->setText(parsed.national);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *selector = new CountrySelector(_country, this);
    selector->setObjectName((_spec.fieldKey.isEmpty() ? QStringLiteral("phone") : _spec.fieldKey)
                            + QStringLiteral("-country"));
    selector->setAction([this] { toggleMenu(); });
    _selector = selector;
    row->addWidget(selector);
    styleInput(_input);
    _input->setObjectName(_spec.fieldKey);
    new LInputBinding(_input, {.controller = _national,
                               .onChanged = [this](const QString &) { sync(); },
                               .onSubmitted = _spec.onSubmitted,
                               .keyboardType = LKeyboardType::phone,
                               .inputFilters = {phoneCharacters}});
    auto *decorated = new LDecoratedInput(_input, lInputDecoration({.label = _spec.label}));
    row->addWidget(decorated, 1);
    // No focus proxy on the field: Tab would go through it to the number and pass the country by.
}

LPhoneField::~LPhoneField() = default;

QString LPhoneField::national() const
{
    return _national->text();
}

// _country must be set before sync(), which composes the full number from it. The cast holds
// because the constructor stores a CountrySelector in _selector, a type local to this file.
void LPhoneField::choose(const PhoneCountry &country)
{
    _country = country;
    static_cast<CountrySelector *>(_selector)->setCountry(country);
    sync();
}

void LPhoneField::sync()
{
    if (_spec.controller != nullptr) {
        _spec.controller->setText(PhoneCountry::compose(_country, _national->text(), _spec.storeCountry));
    }
}

// The same tap opens and closes the menu. The builder given to open() holds the current country by
// value, so the marked row is the one chosen when the menu was opened.
void LPhoneField::toggleMenu()
{
    if (_menu->isOpen()) {
        _menu->close();
        return;
    }
    const PhoneCountry current = _country;
    _menu->open(_selector,
                [this, current] {
                    auto *list = new QWidget;
                    auto *layout = new QVBoxLayout(list);
                    layout->setContentsMargins(0, 0, 0, 0);
                    layout->setSpacing(0);
                    for (const PhoneCountry &country : PhoneCountry::all()) {
                        layout->addWidget(new CountryEntry(
                            country, country == current,
                            [this, country] {
                                // Closing may delete this very entry. LTapSurface runs a copy of
                                // the action, and the copy holds its own country, so choose()
                                // still has a valid argument.
                                _menu->close();
                                choose(country);
                            },
                            list));
                    }
                    return list;
                },
                {.elevation = 8, .inset = 6, .radius = 8}, {.offset = {0, 4}, .width = 280});
}

namespace {

LTextStyle chipStyle()
{
    return {.size = 12.5, .colour = QColor::fromRgba(LPalette::ink)};
}

// A compact chip that offers one corrected address. It never takes the focus, so a tap leaves
// the input focused.
class SuggestionChip final : public LTapSurface
{
public:
    SuggestionChip(const QString &address, std::function<void()> onTap, QWidget *parent)
        : LTapSurface(parent)
        , _address(address)
    {
        setObjectName(QStringLiteral("email-suggestion-") + address);
        setAction(std::move(onTap));
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        return {int(std::ceil(naturalTextWidth(_address, chipStyle()) + 16)), 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(0xFFDCE8FA), 1));
        painter.setBrush(QColor::fromRgba(isHovered() ? 0xFFEAF2FF : 0xFFF8FBFF));
        // Half a pixel in on each side keeps the 1 px border wholly inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const LTextStyle style = chipStyle();
        const qreal line = style.lineBox();
        paintText(painter, QRectF(8, (height() - line) / 2, width() - 16, line), _address, style, 1);
    }

private:
    QString _address;
};

} // namespace

LEmailField::LEmailField(LEmailFieldSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _input(new QLineEdit)
    , _chips(new QWidget)
{
    styleInput(_input);
    _input->setObjectName(_spec.fieldKey);
    _input->installEventFilter(this);
    new LInputBinding(_input, {.controller = _spec.controller,
                               .onChanged =
                                   [this](const QString &text) {
                                       rebuild();
                                       if (_spec.onChanged) {
                                           _spec.onChanged(text);
                                       }
                                   },
                               .onSubmitted =
                                   [this](const QString &text) {
                                       _touched = true;
                                       if (_spec.onSubmitted) {
                                           _spec.onSubmitted(text);
                                       }
                                   },
                               .keyboardType = LKeyboardType::text,
                               .autofocus = _spec.autofocus});
    _input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    _decorated = new LDecoratedInput(_input, lInputDecoration({.label = _spec.label, .hint = _spec.hint}));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(_decorated);
    // rebuild() fetches this layout through _chips->layout(), so it must be in place before the
    // first call below.
    new LWrapLayout(6, 6, _chips);
    column->addWidget(_chips);
    setFocusProxy(_input);
    rebuild();
}

// The caller's error wins and shows without waiting. The field's own check waits until the input
// has been left or submitted, so a half-typed address is not marked wrong on the first visit.
std::optional<QString> LEmailField::shownError() const
{
    if (_spec.error) {
        return _spec.error;
    }
    return _touched ? emailProblem(_input->text()) : std::nullopt;
}

// Suggestions are sought only while the input has focus, so a field without it offers no chips.
// Through pick(), this can run inside a tap on one of the chips it replaces.
void LEmailField::rebuild()
{
    LInputDecoration decoration =
        lInputDecoration({.label = _spec.label, .hint = _spec.hint, .errorText = shownError()});
    _decorated->setDecoration(decoration);
    _shown = _input->hasFocus() ? emailSuggestions(_input->text()) : QStringList();
    QLayout *wrap = _chips->layout();
    lClearLayout(wrap);
    // as_const keeps the loop from detaching the shared list.
    for (const QString &suggestion : std::as_const(_shown)) {
        wrap->addWidget(new SuggestionChip(
            suggestion, [this, suggestion] { pick(suggestion); }, _chips));
    }
    // A hidden widget takes neither height nor spacing in the column, so no gap is left under the
    // input when there is nothing to offer.
    _chips->setVisible(!_shown.isEmpty());
}

// suggestion refers into the tapped chip's action, and rebuild() replaces that chip. The copy
// LTapSurface runs keeps the string alive until the action ends; a reference into _shown would not
// do, because rebuild() reassigns that list.
void LEmailField::pick(const QString &suggestion)
{
    if (_spec.controller != nullptr) {
        _spec.controller->setText(suggestion);
    } else {
        _input->setText(suggestion);
    }
    _input->setCursorPosition(int(suggestion.size()));
    if (_spec.onChanged) {
        _spec.onChanged(suggestion);
    }
    rebuild();
}

// Returning false passes the event on, so the input still handles its own loss of focus. From the
// first such loss on, _touched stays true and shownError() may report a problem.
bool LEmailField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _input && event->type() == QEvent::FocusOut) {
        _touched = true;
        rebuild();
    }
    return false;
}
