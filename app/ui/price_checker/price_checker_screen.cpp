/*
 * Turns a scanned or typed text into one of four pictures: idle, one product, a list to choose
 * from, or not found. A submitted text goes to lookup, which tries the code first and the text
 * search second, stores the outcome in _state, _product, _results and _lastQuery, then calls
 * redraw to rebuild the body from them and armReset to time the way back to idle. A click on a
 * list row goes through choose to the same two calls. Leaving runs onExit directly, or in kiosk
 * mode through kioskExit, which first waits for authorizeExit when there is one.
 */
#include "ui/price_checker/price_checker_screen.h"

#include "l10n/money_format.h"
#include "net/timer_factory.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/tokens/l_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include <cmath>

namespace {

// The most rows the choice list holds: the search is asked for this many, and its answer is cut to
// it again.
constexpr int searchLimit = 6;

QLabel *textLabel(const QString &text, qreal size, bool bold, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a description or a typed query that contains tags from being read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    // Pixel sizes are whole numbers, so a computed size loses its fraction: 149.3 becomes 149.
    font.setPixelSize(static_cast<int>(size));
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Bulk quantities print without decimals when whole and with three otherwise: with the unit kg,
// 3.0 gives "3 kg" and 2.5 gives "2.500 kg". Other products are rounded to the nearest piece, so
// 12.0 gives "12 piezas".
QString quantityText(const Product &product, double quantity)
{
    if (product.isBulk()) {
        // The tolerance lets a value such as 2.9999999999 count as whole, which an exact
        // comparison would refuse.
        const bool whole = std::abs(quantity - std::round(quantity)) < 1e-9;
        return (whole ? QString::number(static_cast<qint64>(std::round(quantity)))
                      : QString::number(quantity, 'f', 3))
               + QLatin1Char(' ') + product.unit;
    }
    const qint64 pieces = static_cast<qint64>(std::llround(quantity));
    return pieces == 1 ? QStringLiteral("1 pieza") : QString::number(pieces) + QStringLiteral(" piezas");
}

const QColor ink(0x111A2B);
const QColor grey(0x667389);

QLabel *backHint()
{
    QLabel *hint = textLabel(QStringLiteral("Esc · Volver a la venta"), 13, false, grey, nullptr);
    hint->setWordWrap(false);
    return hint;
}

} // namespace

QString wholesaleLine(const Product &product, bool wholesaleEnabled, const CurrencyCatalog &currencies)
{
    // The optional is tested before it is read. A zero or negative price or minimum quantity
    // counts as no wholesale offer.
    if (!wholesaleEnabled || !product.wholesalePrice || *product.wholesalePrice <= 0
        || product.wholesaleMinQuantity <= 0) {
        return {};
    }
    return QStringLiteral("Mayoreo ") + formatMoneyCode(*product.wholesalePrice, currencies)
           + QStringLiteral(" desde ") + quantityText(product, product.wholesaleMinQuantity);
}

QString unitCaption(const Product &product)
{
    if (product.unit == QLatin1String("kg")) {
        return QStringLiteral("por kilo");
    }
    if (product.unit == QLatin1String("liter")) {
        return QStringLiteral("por litro");
    }
    // Any unit other than the two above is captioned as a piece.
    return QStringLiteral("por pieza");
}

PriceCheckerScreen::PriceCheckerScreen(PriceCheckerInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("price-checker"));
    // A QWidget subclass paints a style sheet background only with this attribute. The id selector
    // below keeps that background from applying to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#price-checker { background: #F3F5F9; }"));
    // Without a timer factory _reset stays null, and a result remains until the next lookup.
    if (_inputs.timers != nullptr) {
        _reset = _inputs.timers->create([this] {
            // State and data are cleared together before the redraw. _lastQuery keeps its text,
            // since only the not-found picture reads it.
            _state = State::idle;
            _product.reset();
            _results.clear();
            redraw();
        });
    }
    auto *page = new QVBoxLayout(this);
    const int side = 30;
    page->setContentsMargins(side, 26, side, 26);
    page->setSpacing(16);
    page->addWidget(buildHeader());
    // Takes the spare height between header and input. It has to exist before the first redraw,
    // which puts the body into it.
    _bodyHolder = new QVBoxLayout;
    page->addLayout(_bodyHolder, 1);
    _input = new LMoneyField(LMoneyFieldSpec{.fieldKey = QStringLiteral("price-checker-input"),
                                             .hint = QStringLiteral("Código de barras o nombre del producto"),
                                             .autofocus = true,
                                             .onSubmitted = [this](const QString &text) { lookup(text); },
                                             .keyboardType = LKeyboardType::text,
                                             .figureSize = 22},
                             this);
    _input->setObjectName(QStringLiteral("price-checker-input"));
    _input->setMaximumWidth(560);
    _input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretches 1, 4 and 1 give the field about two thirds of the row, up to its maximum of
    // 560 pixels, and keep it centred.
    auto *inputRow = new QHBoxLayout;
    inputRow->addStretch(1);
    inputRow->addWidget(_input, 4);
    inputRow->addStretch(1);
    page->addLayout(inputRow);
    redraw();
}

// Defined here because the header only declares Timer, and destroying the unique_ptr needs the
// complete type.
PriceCheckerScreen::~PriceCheckerScreen() = default;

QWidget *PriceCheckerScreen::buildHeader()
{
    // Outside kiosk mode the back action leaves at once. The kiosk gets its own header, whose
    // button goes through kioskExit just as Esc does, so both ways out follow the same rule.
    if (!_inputs.kiosk) {
        auto *header = new LHeader(LHeaderSpec{.title = QStringLiteral("Verificador de precios"),
                                               .subtitle = _inputs.businessName,
                                               .onBack =
                                                   [this] {
                                                       if (_inputs.onExit) {
                                                           _inputs.onExit();
                                                       }
                                                   },
                                               .actions = {backHint()}},
                                   this);
        return header;
    }
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    auto *title = textLabel(QStringLiteral("Verificador de precios"), 30, true, ink, header);
    title->setAlignment(Qt::AlignLeft);
    titles->addWidget(title);
    if (_inputs.businessName) {
        auto *business = textLabel(*_inputs.businessName, 16, false, grey, header);
        business->setAlignment(Qt::AlignLeft);
        titles->addWidget(business);
    }
    row->addLayout(titles, 1);
    auto *exit = new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("price-checker-kiosk-exit"),
                                                           .label = QStringLiteral("Salir"),
                                                           .onPressed = [this] { kioskExit(); },
                                                           .keyHint = QStringLiteral("Esc"),
                                                           .icon = LIconRef{.markup = LIcons::lock()}},
                                      header);
    exit->setObjectName(QStringLiteral("price-checker-kiosk-exit"));
    row->addWidget(exit, 0, Qt::AlignTop);
    return header;
}

void PriceCheckerScreen::lookup(const QString &text)
{
    // The trimmed copy is taken before the field is emptied. Clearing comes ahead of the blank
    // check, so even a submission of spaces leaves an empty, focused field for the next scan.
    const QString query = text.trimmed();
    if (QLineEdit *field = _input->input()) {
        field->clear();
        field->setFocus(Qt::OtherFocusReason);
    }
    // Blank text leaves the current picture and its running reset as they are.
    if (query.isEmpty()) {
        return;
    }
    // A code match wins, and the text search runs only when there is none. An absent function
    // counts as finding nothing.
    std::optional<Product> byCode = _inputs.byCode ? _inputs.byCode(query) : std::nullopt;
    std::vector<Product> found;
    if (!byCode && _inputs.search) {
        found = _inputs.search(query, searchLimit);
    }
    // Set before redraw, because buildNotFound shows it.
    _lastQuery = query;
    _results.clear();
    if (byCode) {
        _product = byCode;
        _state = State::found;
    } else if (found.size() == 1) {
        // A single match needs no choice and is shown just like a scanned code.
        _product = found.front();
        _state = State::found;
    } else if (!found.empty()) {
        _product.reset();
        // The minimum means this can only shorten the list: eight matches become six, three stay
        // three.
        found.resize(std::min<size_t>(found.size(), searchLimit));
        _results = std::move(found);
        _state = State::results;
    } else {
        _product.reset();
        _state = State::notFound;
    }
    redraw();
    armReset();
}

void PriceCheckerScreen::choose(int index)
{
    // An index outside the current list changes nothing, which also covers a call made when no
    // list is held.
    if (index < 0 || index >= static_cast<int>(_results.size())) {
        return;
    }
    // Copied before the list is cleared, since clearing destroys the element it comes from.
    _product = _results[static_cast<size_t>(index)];
    _results.clear();
    _state = State::found;
    redraw();
    armReset();
}

void PriceCheckerScreen::armReset()
{
    if (_reset) {
        // Stopping first gives each result its full 15 s: a second lookup 10 s after the first
        // goes back to idle at 25 s, not at 15.
        _reset->stop();
        _reset->start(std::chrono::duration_cast<std::chrono::milliseconds>(resetDelay),
                      TimerMode::singleShot);
    }
}

void PriceCheckerScreen::kioskExit()
{
    // Pressing Esc or the button again while permission is pending must not start a second
    // request.
    if (_authorizing) {
        return;
    }
    // With nobody to ask, the station is let go without a question.
    if (!_inputs.authorizeExit) {
        if (_inputs.onExit) {
            _inputs.onExit();
        }
        return;
    }
    _authorizing = true;
    QPointer<PriceCheckerScreen> self(this);
    // The lambda captures nothing and takes the pointer as a parameter. Parameters are copied into
    // the coroutine's frame, while captures would live in the temporary closure, which is gone
    // once this statement ends and the coroutine may still be waiting.
    runDetached(
        [](QPointer<PriceCheckerScreen> screen) -> QCoro::Task<> {
            bool allowed = false;
            try {
                allowed = co_await screen->_inputs.authorizeExit(screen);
            } catch (...) {
                // The screen may have been destroyed during the wait, which leaves the QPointer
                // null. If it still exists, the flag is released so that leaving can be tried
                // again, and the exception then travels on.
                if (screen) {
                    screen->_authorizing = false;
                }
                throw;
            }
            if (!screen) {
                co_return;
            }
            // Released before onExit runs, so nothing of the screen is touched after that call.
            screen->_authorizing = false;
            if (allowed) {
                if (screen->_inputs.onExit) {
                    screen->_inputs.onExit();
                }
            } else if (QLineEdit *field = screen->_input->input()) {
                // After a refusal the focus returns to the field, ready for the next code.
                field->setFocus(Qt::OtherFocusReason);
            }
        }(self),
        QStringLiteral("salir del verificador"));
}

void PriceCheckerScreen::keyPressEvent(QKeyEvent *event)
{
    // Accepting Escape keeps it from travelling on to the parent widget. Other keys take the
    // default path.
    if (event->key() == Qt::Key_Escape) {
        if (_inputs.kiosk) {
            kioskExit();
        } else if (_inputs.onExit) {
            _inputs.onExit();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PriceCheckerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Narrow screens keep a small even margin; wide ones the page's own.
    if (width() >= 600) {
        layout()->setContentsMargins(30, 26, 30, 26);
    } else {
        layout()->setContentsMargins(16, 16, 16, 16);
    }
}

void PriceCheckerScreen::mousePressEvent(QMouseEvent *event)
{
    // A press that reaches the screen itself puts the focus back in the field, so the next typed
    // or scanned code lands there.
    if (QLineEdit *field = _input->input()) {
        field->setFocus(Qt::MouseFocusReason);
    }
    QWidget::mousePressEvent(event);
}

void PriceCheckerScreen::redraw()
{
    // The old body is hidden at once but deleted later: choose runs inside the clicked signal of a
    // button in that body, and deleting it directly would destroy the sender during its own
    // signal.
    if (_body != nullptr) {
        _bodyHolder->removeWidget(_body);
        _body->hide();
        _body->deleteLater();
    }
    // The builders read the stored result, so state and data must agree before this point: found
    // needs _product, and results needs _results.
    switch (_state) {
    case State::idle:
        _body = buildIdle();
        break;
    case State::found:
        _body = buildFound();
        break;
    case State::notFound:
        _body = buildNotFound();
        break;
    case State::results:
        _body = buildResults();
        break;
    }
    _bodyHolder->addWidget(_body);
}

QWidget *PriceCheckerScreen::buildIdle()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("price-checker-idle"));
    auto *column = new QVBoxLayout(body);
    column->addStretch();
    column->addWidget(new BarcodeArt(body), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(textLabel(QStringLiteral("Pase su producto por el lector"), 40, true, ink, body));
    column->addWidget(textLabel(QStringLiteral("y vea su precio aquí"), 24, false, grey, body));
    column->addStretch();
    return body;
}

QWidget *PriceCheckerScreen::buildFound()
{
    // Valid because State::found is only set right after _product received a value.
    const Product &product = *_product;
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("price-checker-card"));
    auto *outer = new QVBoxLayout(body);
    outer->addStretch();
    auto *card = new QFrame(body);
    card->setObjectName(QStringLiteral("price-card"));
    card->setStyleSheet(QStringLiteral("#price-card { background: white; border-radius: 20px; }"));
    card->setMaximumWidth(900);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(8);
    auto *name = textLabel(product.description, 36, true, ink, card);
    name->setObjectName(QStringLiteral("price-checker-name"));
    // Limits a long description to about three lines, with 4 pixels to spare.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 3 + 4);
    column->addWidget(name);
    // The 124 pixels are the page's side margins (2 x 30) plus the card's (2 x 32). A sixth of the
    // rest is the price's size, held between 56 and 160: a width of 1024 leaves 900 and gives 150,
    // while a width of 400 is raised to 300, whose sixth of 50 becomes 56.
    const int available = std::max(300, width() - 124);
    const qreal priceSize = std::clamp(available / 6.0, 56.0, 160.0);
    const QString priceText = _inputs.currencies != nullptr
                                  ? formatMoney(product.price, *_inputs.currencies)
                                  : QString::number(static_cast<double>(product.price) / 100.0, 'f', 2);
    auto *price = textLabel(priceText, priceSize, true, ink, card);
    price->setObjectName(QStringLiteral("price-checker-price"));
    QFont priceFont = price->font();
    // The spacing tightens in proportion to the size: -4.5 pixels at 150.
    priceFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.03 * priceSize);
    price->setFont(priceFont);
    // Undoes the wrapping set by textLabel, so an amount is never broken over two lines.
    price->setWordWrap(false);
    column->addWidget(price);
    column->addWidget(textLabel(unitCaption(product), 20, false, grey, card));
    if (_inputs.currencies != nullptr) {
        // An empty line means no wholesale offer, and then no label is added that would take up
        // space.
        const QString wholesale = wholesaleLine(product, _inputs.wholesaleEnabled, *_inputs.currencies);
        if (!wholesale.isEmpty()) {
            auto *line = textLabel(wholesale, 20, true, QColor(0x0F9D68), card);
            line->setObjectName(QStringLiteral("price-checker-wholesale"));
            column->addWidget(line);
        }
    }
    column->addWidget(textLabel(product.code, 13, false, grey, card));
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    return body;
}

QWidget *PriceCheckerScreen::buildNotFound()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("price-checker-not-found"));
    auto *column = new QVBoxLayout(body);
    column->addStretch();
    auto *tile = new QLabel(body);
    tile->setFixedSize(96, 96);
    tile->setStyleSheet(QStringLiteral("background: #FDEEEE; border-radius: 24px;"));
    tile->setPixmap(QPixmap::fromImage(renderLineIcon(LIcons::warning(), 48, QColor(0xA82626), 2.0)));
    tile->setAlignment(Qt::AlignCenter);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addWidget(textLabel(QStringLiteral("No encontramos ese producto"), 34, true, ink, body));
    column->addWidget(textLabel(QStringLiteral("Pregunte en caja · ") + _lastQuery, 20, false, grey, body));
    column->addStretch();
    return body;
}

QWidget *PriceCheckerScreen::buildResults()
{
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("price-checker-results"));
    auto *outer = new QVBoxLayout(body);
    outer->addStretch();
    auto *card = new QFrame(body);
    card->setObjectName(QStringLiteral("results-card"));
    card->setStyleSheet(QStringLiteral("#results-card { background: white; border-radius: 16px; }"));
    card->setMaximumWidth(640);
    // Follows the window but stays between 280 and 640: a width of 500 gives 440, and one of 1024
    // gives 640.
    card->setMinimumWidth(std::min(640, std::max(280, width() - 60)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 16);
    auto *title = textLabel(QStringLiteral("¿Cuál de estos?"), 20, true, ink, card);
    title->setAlignment(Qt::AlignLeft);
    column->addWidget(title);
    for (int index = 0; index < static_cast<int>(_results.size()); ++index) {
        const Product &product = _results[static_cast<size_t>(index)];
        auto *row = new QPushButton(card);
        row->setObjectName(QStringLiteral("price-checker-result-%1").arg(index));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        // The button has no text of its own; its labels sit in a layout on top of it, so the row's
        // height is set here.
        row->setMinimumHeight(48);
        auto *line = new QHBoxLayout(row);
        auto *name = new QLabel(product.description, row);
        name->setTextFormat(Qt::PlainText);
        QFont rowFont = name->font();
        rowFont.setPixelSize(17);
        name->setFont(rowFont);
        line->addWidget(name, 1);
        auto *price =
            new QLabel(_inputs.currencies != nullptr ? formatMoney(product.price, *_inputs.currencies)
                                                     : QString::number(product.price),
                       row);
        QFont bold = price->font();
        bold.setPixelSize(17);
        bold.setBold(true);
        price->setFont(bold);
        line->addWidget(price);
        line->addWidget(new LineIcon(LIcons::chevronRight(), 16, grey, 2.0, row));
        // The row keeps only its index. That stays right because each change of _results is
        // followed by a redraw that replaces the rows.
        connect(row, &QPushButton::clicked, this, [this, index] { choose(index); });
        column->addWidget(row);
    }
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    return body;
}

BarcodeArt::BarcodeArt(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(200, 132);
}

void BarcodeArt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The inset of 2 pixels leaves room for the shadow, which is the same shape moved down by 2
    // and painted first so that the card covers it.
    card.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 16, 16);
    painter.fillPath(card.translated(0, 2), QColor(17, 26, 43, 18));
    painter.fillPath(card, Qt::white);
    // Leaves an area of 156 x 94 inside the 200 x 132 widget. After the translation below,
    // coordinates start at its top left corner.
    const QRectF inner = QRectF(rect()).adjusted(22, 20, -22, -18);
    const qreal w = inner.width();
    const qreal h = inner.height();
    painter.translate(inner.topLeft());
    // Bars and gaps in turn, in units. The 33 widths add up to 50, the divisor of the unit below,
    // so the pattern fills the inner width exactly; changing a width means changing the divisor
    // too.
    static constexpr int widths[] = {2, 1, 1, 1, 3, 2, 1, 1, 2, 1, 1, 3, 1, 1, 2, 2, 1,
                                     1, 3, 1, 1, 2, 1, 1, 2, 1, 3, 1, 1, 2, 1, 1, 2};
    const qreal unit = w / 50.0;
    qreal x = 0;
    painter.setPen(Qt::NoPen);
    for (int index = 0; index < 33; ++index) {
        // Even positions are bars and odd ones gaps, so the pattern starts and ends with a bar.
        // Bars are 80 high, which leaves the bottom 14 pixels for the row of marks.
        if (index % 2 == 0) {
            painter.fillRect(QRectF(x, 0, widths[index] * unit, h - 14), QColor(0x111A2B));
        }
        x += widths[index] * unit;
    }
    painter.setBrush(QColor(0x667389));
    // Each of the twelve marks has a slot of 156 / 12 = 13 pixels and fills 9 of it, with 2 free
    // on each side.
    for (int digit = 0; digit < 12; ++digit) {
        painter.drawRoundedRect(QRectF(digit * w / 12.0 + 2, h - 8, w / 12.0 - 4, 6), 2, 2);
    }
    painter.setBrush(QColor(0xE5484D));
    painter.drawRoundedRect(QRectF(-10, (h - 14) / 2.0 - 1.5, w + 20, 3), 2, 2);
}
