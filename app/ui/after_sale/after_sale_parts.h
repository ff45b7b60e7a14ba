#pragma once

#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class LRoute;
class LTextController;
class QBoxLayout;
class QLayout;

LTextStyle afterSaleText(int weight, QRgb colour, qreal size);
// A caption over a group of controls ("Por qué", "Forma de pago").
LTextLabel *sectionLabel(const QString &text);
// A label that wraps and answers to a key.
LTextLabel *keyedText(const QString &key, const QString &text, const LTextStyle &style);
// A row with a text on the left and a figure on the right.
QWidget *figureRow(const QString &key, const QString &label, const QString &figure,
                   const LTextStyle &figureStyle,
                   const LTextStyle &labelStyle = afterSaleText(500, LPalette::secondaryText, 13.5));
void emptyLayout(QLayout *layout);
// Leaves the dialog with no result, unless it is already gone.
std::function<void()> closesRoute(const QPointer<LRoute> &route);

// The quick reasons: tapping one writes it into the reason field; one is selected while the reason
// reads exactly like it.
QWidget *quickReasonPills(const QStringList &reasons, const QString &current,
                          const std::function<void(const QString &)> &onChoose);

// The authoriser's number (when asked) and PIN, both four digits at most.
struct AuthoriserFields
{
    LTextController *number = nullptr;
    LTextController *pin = nullptr;
};
QWidget *authorizationBlock(const QString &notice, bool askNumber, const AuthoriserFields &fields,
                            const std::function<void()> &onChanged, const std::function<void()> &onSubmit);

// The error under a form, in a red note; none when there is no error.
QWidget *errorNote(const QString &key, const std::optional<QString> &error);

// Answers the keys a dialog takes besides Esc (which the overlay handles).
class AfterSaleKeys final : public QObject
{
    Q_OBJECT

public:
    AfterSaleKeys(QWidget *watched, std::function<bool(int key)> onKey);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(int key)> _onKey;
};
