#pragma once

#include <QColor>
#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class LDecoratedInput;
class LTapSurface;
class LTextController;
class LTextLabel;
class LWrapLayout;
class QLineEdit;

// The optional expiry date of goods: typed as day and month with or without a year, picked from
// five quick offsets or from a calendar. Under the input it says how the date stands against
// today; every change goes to the caller.
class LExpiryField final : public QWidget
{
    Q_OBJECT

public:
    LExpiryField(const Clock &clock, std::function<void(std::optional<QDate>)> onChanged,
                 std::optional<QDate> initial = std::nullopt, QWidget *parent = nullptr);

    // The date a text means against today, or none.
    static std::optional<QDate> parse(const QString &text, const QDate &today);
    // "05/03/27".
    static QString format(const QDate &date);

    struct QuickOffset
    {
        QString label;
        QDate date;
    };
    static QList<QuickOffset> quickOffsets(const QDate &today);

    struct Status
    {
        QString text;
        QColor colour;
    };
    // The line under the input for what the input holds and the current date.
    static Status status(bool inputHoldsText, const std::optional<QDate> &current, const QDate &today);

    const std::optional<QDate> &current() const { return _current; }
    QLineEdit *input() const { return _input; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDate today() const;
    void placeCalendar();
    void set(std::optional<QDate> date, bool writeText = false);
    void rebuild();
    void openCalendar();

    const Clock &_clock;
    std::function<void(std::optional<QDate>)> _onChanged;
    std::optional<QDate> _current;
    LTextController *_text;
    QLineEdit *_input;
    LDecoratedInput *_decorated;
    LTapSurface *_calendar;
    QWidget *_pills;
    LTextLabel *_status;
};
