/*
 * Edits an optional date through three inputs that meet in set: typed text goes through parse,
 * while the quick pills and the calendar dialog hand over a date and have it written into the
 * text. set stores the date, rebuilds the pills and the status line, then tells the caller.
 * Unreadable text reaches the caller as no date, just like an empty field; the status line tells
 * the two apart. Past and future are judged against the local day of the clock passed in.
 */
#include "ui/design/fields/l_expiry_field.h"

#include "domain/base/clock.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/fields/l_input_binding.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/line_icon/line_icon.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr qint64 dayMs = 86400000;

// The calendar day at midnight as an instant, so days count as whole 24-hour periods.
qint64 midnightMs(const QDate &date)
{
    return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
}

// The day number of a month, rolling past the month's end into the next one (31 April is 1 May).
QDate rolled(int year, int month, int day)
{
    // month may run past 12 but must be at least 1: month 14 of 2026 gives one extra year and 13 %
    // 12 + 1 = 2, so February 2027. Counting days from the first carries the rest: day 31 of that
    // month is 1 February plus 30 days, 3 March.
    const int extraYears = (month - 1) / 12;
    const QDate first(year + extraYears, (month - 1) % 12 + 1, 1);
    return first.addDays(day - 1);
}

std::optional<int> wholeNumber(const QString &part)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

const QString &calendarGlyph()
{
    static const QString glyph = QStringLiteral("<rect x=\"4\" y=\"5\" width=\"16\" height=\"15\" rx=\"2\"/>"
                                                "<path d=\"M4 10h16M8 3v4M16 3v4\"/>");
    return glyph;
}

class CalendarButton final : public LTapSurface
{
public:
    using LTapSurface::LTapSurface;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundTapShade(painter, QRectF(rect()), isHovered(), isDown());
        paintLineIcon(painter, QRectF((width() - 20) / 2.0, (height() - 20) / 2.0, 20, 20), calendarGlyph(),
                      QColor::fromRgba(LPalette::secondaryText), 2);
    }
};

} // namespace

// Reads day, month and year in that order. A four-digit year passes through other dates while it
// is typed: "15/11/2" is 2002, "15/11/20" is 2020 and "15/11/202" is the year 202, and set reports
// each of them to the caller.
std::optional<QDate> LExpiryField::parse(const QString &text, const QDate &today)
{
    static const QRegularExpression separators(QStringLiteral("[/\\-. ]+"));
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.size() > 3) {
        return std::nullopt;
    }
    const std::optional<int> day = wholeNumber(parts.at(0));
    const std::optional<int> month = wholeNumber(parts.at(1));
    if (!day || !month || *day < 1 || *day > 31 || *month < 1 || *month > 12) {
        return std::nullopt;
    }
    int year = today.year();
    if (parts.size() == 2) {
        // Without a year the next such day is meant: on 10 March 2026 "5/3" becomes 5 March 2027,
        // while "10/3" stays today. rolled gives a day to compare even for 29 February in a common
        // year, where a plain QDate would be invalid.
        if (rolled(year, *month, *day) < today) {
            ++year;
        }
    } else {
        const std::optional<int> given = wholeNumber(parts.at(2));
        if (!given) {
            return std::nullopt;
        }
        year = *given < 100 ? *given + 2000 : *given;
    }
    // The range checks above let 31 April and 29 February 2027 through; QDate marks such days
    // invalid, and they yield no date.
    const QDate date(year, *month, *day);
    if (!date.isValid() || date != rolled(year, *month, *day)) {
        return std::nullopt;
    }
    return date;
}

// Keeps the last two digits of the year, so parse restores the date only for 2000 to 2099: 1999 is
// written as "99" and would be read as 2099.
QString LExpiryField::format(const QDate &date)
{
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(((date.year() % 100) + 100) % 100, 2, 10, QLatin1Char('0'));
}

// Months keep the day number and spill over where the target month is shorter: from 31 January
// 2026, "+1 mes" is day 31 of February, which is 3 March.
QList<LExpiryField::QuickOffset> LExpiryField::quickOffsets(const QDate &today)
{
    return {{QStringLiteral("+3 días"), today.addDays(3)},
            {QStringLiteral("+1 semana"), today.addDays(7)},
            {QStringLiteral("+1 mes"), rolled(today.year(), today.month() + 1, today.day())},
            {QStringLiteral("+3 meses"), rolled(today.year(), today.month() + 3, today.day())},
            {QStringLiteral("+6 meses"), rolled(today.year(), today.month() + 6, today.day())}};
}

LExpiryField::Status LExpiryField::status(bool inputHoldsText, const std::optional<QDate> &current,
                                          const QDate &today)
{
    const QColor red = QColor::fromRgba(LPalette::danger);
    const QColor muted = QColor::fromRgba(LPalette::muted);
    const QColor amber = QColor::fromRgba(0xFF8F5B00);
    // Must come before the next test: unreadable text and an empty field both arrive without a
    // date, and inputHoldsText alone tells them apart.
    if (inputHoldsText && !current) {
        return {QStringLiteral("No entiendo esa fecha: escríbela como 15/11/26"), red};
    }
    if (!current) {
        return {QStringLiteral("Opcional: sin caducidad, el sistema la estima por el tipo de producto."),
                muted};
    }
    const qint64 days = (midnightMs(*current) - midnightMs(today)) / dayMs;
    if (days < 0) {
        return {QStringLiteral("Ya venció hace %1 %2")
                    .arg(-days)
                    .arg(days == -1 ? QStringLiteral("día") : QStringLiteral("días")),
                red};
    }
    if (days > 0) {
        // One to three days ahead share the amber of today; from four days on the line is muted.
        return {QStringLiteral("Vence en %1 %2")
                    .arg(days)
                    .arg(days == 1 ? QStringLiteral("día") : QStringLiteral("días")),
                days <= 3 ? amber : muted};
    }
    return {QStringLiteral("Vence hoy"), amber};
}

LExpiryField::LExpiryField(const Clock &clock, std::function<void(std::optional<QDate>)> onChanged,
                           std::optional<QDate> initial, QWidget *parent)
    : QWidget(parent)
    , _clock(clock)
    , _onChanged(std::move(onChanged))
    , _current(initial)
    , _text(new LTextController(initial ? format(*initial) : QString(), this))
    , _input(new QLineEdit)
    , _pills(new QWidget)
    , _status(new LTextLabel({}, {.size = 12.5}))
{
    _input->setObjectName(QStringLiteral("caducidad"));
    _input->setFrame(false);
    _input->setFont(lFont(15, 500));
    QPalette palette = _input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgba(LPalette::ink));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(LPalette::faint));
    _input->setPalette(palette);
    // The input owns the binding. set runs without writeText here, so the user's text is not
    // reformatted while it is typed: "5/3" stays as it is although a year was inferred.
    new LInputBinding(_input, {.controller = _text,
                               .onChanged =
                                   [this](const QString &text) {
                                       const QString trimmed = text.trimmed();
                                       set(trimmed.isEmpty() ? std::nullopt : parse(trimmed, today()));
                                   },
                               .keyboardType = LKeyboardType::number});
    LInputDecoration decoration = lInputDecoration({.hint = QStringLiteral("dd/mm/aa")});
    // Room at the end of the box for the calendar button.
    decoration.padding.setRight(decoration.padding.right() + 32);
    _decorated = new LDecoratedInput(_input, decoration);
    _calendar = new CalendarButton(_decorated);
    _calendar->setObjectName(QStringLiteral("caducidad-calendario"));
    _calendar->setToolTip(QStringLiteral("Elegir en el calendario"));
    _calendar->setAction([this] { openCalendar(); });
    _calendar->resize(36, 36);
    // The button is in no layout, so it has to be placed again whenever the box changes size.
    _decorated->installEventFilter(this);
    _status->setObjectName(QStringLiteral("caducidad-faltan"));
    _status->setMaxLines(0);
    new LWrapLayout(6, 6, _pills);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_decorated);
    column->addSpacing(8);
    column->addWidget(_pills);
    column->addSpacing(6);
    column->addWidget(_status);
    // Calls rebuild and not set, so the caller is not notified of the initial date it passed in
    // itself.
    rebuild();
}

QDate LExpiryField::today() const
{
    return _clock.now().toDateTime().toLocalTime().date();
}

// The date and the text are updated before rebuild, which reads both, and the caller is told last,
// when the field is consistent. writeText is for dates that did not come from typing; the binding
// shows them with QLineEdit::setText, which emits no textEdited, so they are not parsed again.
void LExpiryField::set(std::optional<QDate> date, bool writeText)
{
    _current = date;
    if (writeText) {
        _text->setText(date ? format(*date) : QString());
    }
    rebuild();
    if (_onChanged) {
        _onChanged(date);
    }
}

void LExpiryField::rebuild()
{
    const QDate now = today();
    QLayout *wrap = _pills->layout();
    lClearLayout(wrap);
    for (const QuickOffset &offset : quickOffsets(now)) {
        wrap->addWidget(new LFilterPill({.key = QStringLiteral("caducidad-") + offset.label,
                                         .label = offset.label,
                                         .selected = _current == offset.date,
                                         .onTap = [this, date = offset.date] { set(date, true); },
                                         .height = 32}));
    }
    const Status line = status(!_text->text().trimmed().isEmpty(), _current, now);
    _status->setText(line.text);
    _status->setStyle({.size = 12.5, .colour = line.colour});
    placeCalendar();
}

void LExpiryField::placeCalendar()
{
    // For a box with its right edge at 300 and the 36-pixel button, x is 300 - 6 - 36 = 258. raise
    // then puts the button above its siblings.
    const QRectF box = _decorated->boxRect();
    _calendar->move(int(box.right() - 6 - _calendar->width()),
                    int(box.center().y() - _calendar->height() / 2.0));
    _calendar->raise();
}

bool LExpiryField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _decorated && event->type() == QEvent::Resize) {
        placeCalendar();
    }
    return false;
}

void LExpiryField::openCalendar()
{
    const QDate now = today();
    const QDate initial = _current.value_or(now.addDays(7));
    // The field may be destroyed while the dialog is open; the result handler then finds a null
    // pointer and does nothing.
    QPointer<LExpiryField> alive(this);
    showLDialog(
        this,
        [now, initial](LRoute &route) -> QWidget * {
            QPointer<LRoute> target(&route);
            auto *calendar = new QCalendarWidget;
            calendar->setObjectName(QStringLiteral("caducidad-calendario-mes"));
            // The range limits the picker alone: parse accepts dates outside it. It is set before
            // the selection because QCalendarWidget holds the selected date within its range.
            calendar->setMinimumDate(now.addDays(-365));
            calendar->setMaximumDate(now.addDays(1825));
            calendar->setSelectedDate(initial);
            calendar->setGridVisible(false);
            calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
            // A double click or Enter on a day closes the dialog with that day; a day that is
            // merely selected waits for the accept button, which reads selectedDate.
            QObject::connect(calendar, &QCalendarWidget::activated, calendar, [target](const QDate &date) {
                if (target) {
                    target->close(date);
                }
            });
            auto *cancel = new LSecondaryButton({.key = QStringLiteral("caducidad-calendario-cancelar"),
                                                 .label = QStringLiteral("Cancelar"),
                                                 .onPressed = [target] {
                                                     if (target) {
                                                         target->close();
                                                     }
                                                 }});
            auto *accept = new LPrimaryButton({.key = QStringLiteral("caducidad-calendario-aceptar"),
                                               .label = QStringLiteral("Aceptar"),
                                               .onPressed = [target, calendar] {
                                                   if (target) {
                                                       target->close(calendar->selectedDate());
                                                   }
                                               }});
            LDialogSpec dialog;
            dialog.key = QStringLiteral("caducidad-calendario-dialogo");
            dialog.title = QStringLiteral("Elegir en el calendario");
            dialog.body = {calendar};
            dialog.actions = {cancel, accept};
            dialog.maxWidth = 420;
            return new LDialog(std::move(dialog));
        },
        [alive](const QVariant &result) {
            // A cancelled picker changes nothing.
            if (alive && result.isValid()) {
                alive->set(result.toDate(), true);
            }
        });
}
