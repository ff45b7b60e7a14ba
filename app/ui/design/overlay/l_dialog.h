#pragma once

#include "ui/design/overlay/l_dialog_layout.h"
#include "ui/design/tokens/l_tokens.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class LPrimaryButton;
class LRoute;
class LTextLabel;
class QScrollArea;

// The cancel and confirm pair most dialogs end with. Cancel closes the dialog with no result, as
// Esc does, unless onCancel says otherwise; the confirm keys act on the dialog whichever control
// has the focus. While canConfirm answers false the confirm button is disabled and its keys do
// nothing; the dialog asks it again on refreshFooter().
struct LDialogConfirmFooter
{
    QString confirmKey{};
    QString confirmLabel{};
    std::function<void()> onConfirm{};
    QString cancelKey{};
    QString cancelLabel = QStringLiteral("Cancelar");
    std::function<void()> onCancel{};
    // The hints drawn on the buttons, e.g. "Esc" and "F12".
    std::optional<QString> cancelHint{};
    std::optional<QString> confirmHint{};
    LButtonTone tone = LButtonTone::blue;
    // The keys that press the confirm button, e.g. F12, or Return and Enter.
    QList<int> confirmKeys{};
    std::function<bool()> canConfirm{};
};

// The frame every dialog draws. The icon and tone are accepted for callers; the frame draws
// neither. The dialog takes ownership of the controls it is given.
struct LDialogSpec
{
    QString key{};
    QString title{};
    std::optional<QString> subtitle{};
    QString icon{};
    LTone tone = LTone::neutral;
    QWidget *headerExtra = nullptr;
    QList<QWidget *> body{};
    QList<QWidget *> side{};
    QList<QWidget *> actions{};
    // Cancel and confirm, built by the dialog after the actions above.
    std::optional<LDialogConfirmFooter> confirmFooter{};
    std::optional<QString> footerNote{};
    qreal maxWidth = 560;
    bool scrollable = true;
    bool sideBySide = false;
    // False for work that must not be abandoned half-way: the frame then offers no close control.
    bool closable = true;
};

class LDialog final : public QWidget
{
    Q_OBJECT

public:
    explicit LDialog(LDialogSpec spec, QWidget *parent = nullptr);

    // True when the window is under 600 tall.
    static bool isShort(const QWidget *context);

    const LDialogSpec &spec() const { return _spec; }
    // A subtitle that follows what is typed in the dialog; kept across the frame's rebuilds.
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    LDialogFrameMode mode() const { return _mode; }
    QWidget *card() const { return _card; }
    QRectF cardRect() const { return _cardRect; }
    // Asks the confirm footer's canConfirm again and enables or disables its button.
    void refreshFooter();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LDialogFrameInput frameInput() const;
    // Holds the given controls aside while the frame's own parts are rebuilt around them.
    void parkGivenControls();
    void buildConfirmFooter();
    bool confirmFromKey();
    void rebuild();
    void placeCard();
    QWidget *buildHeading();
    // The heading above the scrolled content, which then holds only the body and the side.
    QWidget *buildPinnedHeading();
    QWidget *buildContent(QWidget *heading);
    QWidget *buildActionBand();

    LDialogSpec _spec;
    LDialogFrameMode _mode;
    bool _built = false;
    QWidget *_card;
    QWidget *_top = nullptr;
    QWidget *_content = nullptr;
    QWidget *_band = nullptr;
    QScrollArea *_scroll = nullptr;
    QRectF _cardRect;
    LPrimaryButton *_confirm = nullptr;
};

// The actions of a dialog in one right-aligned row, 8 apart, each between 96 and 260 wide.
class LDialogActions final : public QWidget
{
    Q_OBJECT

public:
    explicit LDialogActions(const QList<QWidget *> &actions, QWidget *parent = nullptr);
};

// Makes a dialog's content; the route is where the content closes the dialog with its result.
using LDialogBuilder = std::function<QWidget *(LRoute &route)>;

// Opens a dialog over the context's window behind a barrier of ink at 42 %. Esc closes it with no
// result; so does a tap on the barrier when it is dismissible. onClosed receives the result (an
// invalid QVariant for none). Returns the route, or none when the context has no window.
LRoute *showLDialog(QWidget *context, const LDialogBuilder &builder,
                    std::function<void(const QVariant &)> onClosed = {}, bool barrierDismissible = true);
// The same, awaited.
QCoro::Task<QVariant> showLDialogAsync(QWidget *context, LDialogBuilder builder,
                                       bool barrierDismissible = true);

// The ready-made yes/no question.
struct LConfirmSpec
{
    QString title{};
    QString message{};
    QString confirmLabel{};
    QString cancelLabel = QStringLiteral("Cancelar");
    QString cancelKey{};
    QString confirmKey{};
    QString icon{};
    QString key{};
    LTone tone = LTone::amber;
};

// Answers true only when the confirm button was pressed; Esc, the barrier and the close button
// answer false.
LRoute *showLConfirm(QWidget *context, const LConfirmSpec &spec, std::function<void(bool)> onAnswer);
QCoro::Task<bool> showLConfirmAsync(QWidget *context, LConfirmSpec spec);
// Asks before the file at `path` is replaced; the keys are `key`, `key` + "-confirm" and `key` +
// "-cancel". A context already gone answers false.
QCoro::Task<bool> askReplaceFile(QPointer<QWidget> context, QString path, QString key);
