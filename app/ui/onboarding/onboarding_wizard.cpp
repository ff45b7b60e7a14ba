/*
 * Draws the first-run wizard and runs its slow work, while the flow object holds the answers and
 * decides which step comes next. A choice changes the flow and then calls rebuild, which makes a
 * whole new frame from the flow's state and moves the keyboard focus to a matching control. The
 * catalogue step is carried out by a coroutine, the other steps are stored directly through
 * confirm. Coroutines here can outlast the widget, so after a wait they check a guarded pointer
 * before touching a member. On the last step a timer keeps the product count fresh until the owner
 * finishes.
 */
#include "ui/onboarding/onboarding_wizard.h"

#include "domain/cash/currency_catalog.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/starter_catalog/base_catalog_preview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The text serves as both label and stored value, and the flow offers the starter catalogue by
// comparing it with "México", so that spelling must stay the same in both places.
const QStringList countries{QStringLiteral("México"),         QStringLiteral("Colombia"),
                            QStringLiteral("Perú"),           QStringLiteral("Guatemala"),
                            QStringLiteral("Estados Unidos"), QStringLiteral("Otro")};

// Stacks the blocks and skips null ones, which lets a step pass problemLine() without testing it.
// The layout makes the blocks children of the box, so they are deleted with it.
QWidget *column(const QList<QWidget *> &blocks, int spacing = 20)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *block : blocks) {
        if (block != nullptr) {
            layout->addWidget(block);
        }
    }
    return box;
}

// A small label above one control.
QWidget *field(const QString &label, QWidget *control)
{
    return column({new LTextLabel(label, LTextStyle{.size = 13, .weight = 600}), control}, 6);
}

// Maps a tile to the boot option. A code, such as a currency's, takes the place of the icon, which
// is why the icon is decided before the code is moved away.
LBootOption *option(const OnboardingTile &tile, bool selected, bool circular, std::function<void()> onTap,
                    std::optional<QString> code = std::nullopt)
{
    LBootOptionSpec spec;
    spec.key = tile.key;
    spec.title = tile.title;
    spec.subtitle = tile.subtitle;
    spec.icon = code ? QString() : tile.icon;
    spec.code = std::move(code);
    spec.selected = selected;
    spec.circularMark = circular;
    spec.onTap = std::move(onTap);
    spec.subtitleLines = 2;
    return new LBootOption(spec);
}

// The key of the "Cambiar" link of the summary's row with that label.
QString changeKey(const QString &label)
{
    return QStringLiteral("cambiar-") + label;
}

// Label, value and an optional "Cambiar" link per row of the summary.
QWidget *summaryBox(const std::vector<OnboardingSummaryRow> &rows,
                    const std::function<void(OnboardingStep)> &goTo)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("asistente-resumen"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const OnboardingSummaryRow &row : rows) {
        auto *line = new QWidget;
        auto *across = new QHBoxLayout(line);
        across->setContentsMargins(0, 0, 0, 0);
        auto *label =
            new LTextLabel(row.label, LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
        // A fixed width makes the values of the rows start at the same x position.
        label->setFixedWidth(110);
        auto *value = new LTextLabel(row.value, LTextStyle{.size = 14, .weight = 600});
        value->setObjectName(QStringLiteral("resumen-") + row.label);
        across->addWidget(label);
        across->addWidget(value, 1);
        if (row.changeStep) {
            // The step and the callback are copied into the link, because the row belongs to the
            // caller's vector, which may be gone when the link is pressed.
            const OnboardingStep step = *row.changeStep;
            across->addWidget(new LLinkButton({.key = changeKey(row.label),
                                               .label = QStringLiteral("Cambiar"),
                                               .onPressed = [goTo, step] { goTo(step); }}));
        }
        layout->addWidget(line);
    }
    return box;
}

} // namespace

// Sets the flow's panel flag first, so the first drawing already knows it, then draws, and starts
// the two starter-catalogue reads last. Those reads may finish at once or much later; each stores
// its result in the flow and redraws by itself.
OnboardingWizard::OnboardingWizard(AppDatabase &database, BusinessSettingsRepository &settings,
                                   CurrencyRepository &currencies, OnboardingAccount account,
                                   OnboardingOperations operations,
                                   std::function<void(const OnboardingResult &)> onFinished,
                                   std::optional<QString> versionText, QWidget *parent)
    : QWidget(parent)
    , _flow(database, settings, currencies, std::move(account))
    , _operations(std::move(operations))
    , _onFinished(std::move(onFinished))
    , _versionText(std::move(versionText))
    , _countTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("asistente"));
    _flow.setPanelReachable(static_cast<bool>(_operations.syncFromPanel));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two seconds between counts. The timer is just prepared here; startCounts sets it going.
    _countTimer->setInterval(2000);
    connect(_countTimer, &QTimer::timeout, this, [this] { countProducts(); });
    rebuild();
    countBaseCatalog();
    readDefaultSet();
}

QString OnboardingWizard::eyebrow() const
{
    // The step number starts at 1: the currencies step has enum value 3 and reads "Paso 4 de 6".
    return QStringLiteral("Paso %1 de %2").arg(_flow.stepNumber()).arg(onboardingStepCount);
}

// Replaces the whole frame with one drawn from the flow's current state. Focus is read before
// anything is built, the content and footer are built before a focus target is picked among them,
// and the old frame goes last.
void OnboardingWizard::rebuild()
{
    // Every change rebuilds the step: the option the keyboard was on is remembered by its key, so
    // a choice made with Space leaves the focus where it was.
    if (auto *focused = qobject_cast<LBootOption *>(QApplication::focusWidget())) {
        // Kept across steps. In a step that has no option with this key, optionToFocus finds no
        // match and falls back to the chosen option.
        _focusedOption = focused->objectName();
    }
    // A step drawn again (its product count went up) keeps the keyboard on the control it was on.
    QString keptKey;
    // The step must be the one last drawn: the next button has the same key in every step, so
    // without this test pressing it would leave the focus on the button instead of the new step's
    // own control.
    if (QWidget *focused = QApplication::focusWidget(); focused != nullptr && _frame != nullptr
                                                        && _frame->isAncestorOf(focused)
                                                        && _drawnStep == _flow.current()) {
        keptKey = focused->objectName();
    }
    // Recorded after the comparison above; set earlier, the comparison would hold for every step.
    _drawnStep = _flow.current();
    QList<LBootStep> steps;
    for (const OnboardingTile &step : sideSteps()) {
        steps.append({step.icon, step.title});
    }
    LBootFooterSpec footer;
    // The callbacks are set just when the flow allows the move, so an empty one tells the footer
    // that the button has nothing to do.
    if (_flow.canGoBack()) {
        footer.onBack = [this] { back(); };
    }
    if (_flow.canGoNext()) {
        footer.onNext = [this] { next(); };
    }
    footer.stepCount = onboardingStepCount;
    // The footer and the side list count from 0: the catalogue step has number 5 and is passed as
    // 4.
    footer.currentStep = _flow.stepNumber() - 1;
    footer.nextLabel = _flow.nextLabel();
    footer.final = _flow.current() == OnboardingStep::done;
    // summaryControlToFocus looks the button up by this same key.
    footer.nextKey = QStringLiteral("siguiente-paso");

    LBootFrameSpec spec;
    spec.sideItems = {new LBootSteps(steps, _flow.stepNumber() - 1, QStringLiteral("Configuración inicial"))};
    // Must run before the focus target is chosen, because it clears _nameInput and the business
    // step may set it again.
    spec.content = stepContent();
    spec.footer = new LBootFooter(footer);
    spec.phoneTitle = _flow.titleText();
    spec.versionText = _versionText;
    spec.contentWidth = 680;
    spec.keyHandler = [this](QKeyEvent *event) { return onKey(event); };
    // The name field comes first where there is one; other steps fall back to their options.
    spec.focusTarget = _nameInput != nullptr ? _nameInput->input() : optionToFocus(spec.content);
    if (_flow.current() == OnboardingStep::done) {
        spec.focusTarget = summaryControlToFocus(spec.content, spec.footer);
    }
    // An empty key is left out because findChild with a null name matches any widget.
    if (!keptKey.isEmpty()) {
        for (QWidget *part : {spec.content, spec.footer}) {
            // The footer is searched after the content, so on a shared key the footer's control
            // would win. If the control is gone from the new drawing, the target chosen above
            // stands.
            if (auto *namesake = part->findChild<QWidget *>(keptKey); namesake != nullptr) {
                spec.focusTarget = namesake;
            }
        }
    }

    auto *frame = new LBootFrame(spec);
    if (_frame != nullptr) {
        // replaceWidget hands back the old layout item, which the caller owns, hence the delete.
        // The old frame itself is not deleted by this.
        delete layout()->replaceWidget(_frame, frame);
        // Shown before the old frame hides: the keyboard moves to the new one's control, and is
        // never left on a control of the frame that goes.
        frame->show();
        _frame->hide();
        // Deleted later and not at once, because rebuild is often called from a handler of a
        // control inside that very frame, which must still exist when the handler returns.
        _frame->deleteLater();
    } else {
        layout()->addWidget(frame);
    }
    _frame = frame;
}

// The option the keyboard works on in a step of choices: the one it was on, else the chosen one,
// else the first; none in a step without options.
QWidget *OnboardingWizard::optionToFocus(QWidget *content) const
{
    const QList<LBootOption *> options = content->findChildren<LBootOption *>();
    for (LBootOption *candidate : options) {
        // The remembered key can come from an earlier step: "giro-" keys match nothing among the
        // "modulo-" ones, and the search goes on below.
        if (candidate->objectName() == _focusedOption) {
            return candidate;
        }
    }
    for (LBootOption *candidate : options) {
        // With several options chosen, as in the modules step, the first one found takes the
        // focus.
        if (candidate->isChecked() && candidate->isEnabled()) {
            return candidate;
        }
    }
    for (LBootOption *candidate : options) {
        if (candidate->isEnabled()) {
            return candidate;
        }
    }
    return nullptr;
}

// "Todo listo" waits on its start, so that one Enter starts selling; back from a step that one of
// its "Cambiar" opened, on that "Cambiar", where the person left off.
QWidget *OnboardingWizard::summaryControlToFocus(QWidget *content, QWidget *footer) const
{
    // Set just while back() redraws. If "Cambiar" opened the currencies and the owner returns with
    // Escape, the row whose step is currencies gets the focus. Rows without a step can't match,
    // since _leftStep holds a value here.
    if (_leftStep) {
        for (const OnboardingSummaryRow &row : _flow.summary()) {
            if (row.changeStep == _leftStep) {
                if (auto *change = content->findChild<QWidget *>(changeKey(row.label))) {
                    return change;
                }
            }
        }
    }
    auto *start = footer->findChild<QWidget *>(QStringLiteral("siguiente-paso"));
    // A start button that can't be pressed is no target, so the frame then gets none.
    return start != nullptr && start->isEnabled() ? start : nullptr;
}

QWidget *OnboardingWizard::stepContent()
{
    // The old field belongs to a frame about to be deleted. Without this reset, rebuild would aim
    // the focus at it in a step that has no name field.
    _nameInput = nullptr;
    switch (_flow.current()) {
    case OnboardingStep::businessInfo:
        return businessInfoStep();
    case OnboardingStep::businessType:
        return businessTypeStep();
    case OnboardingStep::modules:
        return modulesStep();
    case OnboardingStep::currencies:
        return currenciesStep();
    case OnboardingStep::catalog:
        return catalogStep();
    case OnboardingStep::done:
        // The last step shares the final return, so the function returns a widget on every path.
        break;
    }
    return doneStep();
}

// Gives the flow's message as a red line, or null when there is none; column leaves a null block
// out.
QWidget *OnboardingWizard::problemLine() const
{
    if (!_flow.problem()) {
        return nullptr;
    }
    auto *line = new LBootHint(*_flow.problem(), LTone::red);
    line->setObjectName(QStringLiteral("asistente-problema"));
    return line;
}

// Draws one of two faces. A name that comes from the account is shown as a fact with no field, so
// _nameInput stays null; otherwise the owner types it. Country, language and hint follow in both.
QWidget *OnboardingWizard::businessInfoStep()
{
    const bool fromAccount = _flow.nameFromAccount();
    QList<QWidget *> blocks{new LBootHeading(
        eyebrow(),
        fromAccount ? QStringLiteral("Tu tienda y esta caja") : QStringLiteral("¿Cómo se llama tu tienda?"),
        fromAccount ? QStringLiteral("Así aparecen en tu cuenta y en el ticket.")
                    : QStringLiteral("Aparece en el ticket que le das al cliente."))};
    if (fromAccount) {
        std::vector<OnboardingSummaryRow> facts{{QStringLiteral("Negocio"),
                                                 _flow.name() + QStringLiteral(" · Se cambia en el panel"),
                                                 std::nullopt}};
        const OnboardingAccount &account = _flow.account();
        // The branch is shown only beside a register label: "Caja 1" and "Centro" give "Caja 1 ·
        // Centro", while a branch alone adds no row.
        if (account.registerLabel) {
            QStringList parts{*account.registerLabel};
            if (account.branchName) {
                parts.append(*account.branchName);
            }
            facts.push_back({QStringLiteral("Esta caja"), parts.join(QStringLiteral(" · ")), std::nullopt});
        }
        // The callback may be empty because none of these rows has a step to change. The box is
        // renamed below to tell it from the summary of the last step.
        QWidget *box = summaryBox(facts, {});
        box->setObjectName(QStringLiteral("asistente-de-la-cuenta"));
        blocks.append(box);
    } else {
        auto *edit = new QLineEdit(_flow.name());
        edit->setObjectName(QStringLiteral("asistente-nombre"));
        LInputDecorationSpec look{.hint = QStringLiteral("Ej. Abarrotes Doña Lupita"),
                                  .errorText = _flow.nameError()};
        _nameInput = new LDecoratedInput(edit, lInputDecoration(look));
        // textEdited fires for typing and not for text set by code. The handler avoids rebuild,
        // which would replace the field and lose the cursor position on each letter.
        connect(edit, &QLineEdit::textEdited, this, [this, look](const QString &text) mutable {
            // Read before setName, so it tells whether the field on screen still shows an error,
            // whatever the call does to it.
            const bool hadError = _flow.nameError().has_value();
            _flow.setName(text);
            if (hadError && _nameInput != nullptr) {
                // The lambda is mutable because it clears the error in its own copy of the
                // decoration; later letters then reuse the cleared copy.
                look.errorText.reset();
                _nameInput->setDecoration(lInputDecoration(look));
            }
        });
        blocks.append(field(QStringLiteral("Nombre del negocio"), _nameInput));
    }

    QList<LSelectOption> countryOptions;
    for (const QString &country : countries) {
        countryOptions.append({country, country});
    }
    auto *country = new LSelect({.key = QStringLiteral("asistente-pais"),
                                 .value = _flow.country(),
                                 .options = countryOptions,
                                 .onChanged = [this](const QVariant &value) {
                                     _flow.setCountry(value.toString());
                                     // The country decides whether the starter catalogue is
                                     // offered, and the hint below is asked again from the flow.
                                     rebuild();
                                 }});
    auto *language =
        new LSelect({.key = QStringLiteral("asistente-idioma"),
                     .value = _flow.locale(),
                     .options = {{QStringLiteral("es"), QStringLiteral("Español")},
                                 {QStringLiteral("en"), QStringLiteral("English")}},
                     .onChanged =
                         [this](const QVariant &value) {
                             _flow.setLocale(value.toString());
                             rebuild();
                         },
                     .itemKey =
                         [](const QVariant &value) {
                             // Gives the items keys such as "asistente-es" and "asistente-en".
                             return std::optional(QStringLiteral("asistente-") + value.toString());
                         }});
    blocks.append(new LBootGrid(
        {field(QStringLiteral("País"), country), field(QStringLiteral("Idioma de la caja"), language)}, 2,
        12));
    auto *hint = new LBootHint(_flow.businessHint());
    hint->setObjectName(QStringLiteral("asistente-pista-catalogo"));
    blocks.append(hint);
    blocks.append(problemLine());
    return column(blocks);
}

QWidget *OnboardingWizard::businessTypeStep()
{
    QList<QWidget *> tiles;
    for (BusinessType type : businessTypes) {
        // Before the first choice the flow holds no type, which equals none of these, so no tile
        // is marked.
        tiles.append(option(businessTypeTile(type), _flow.businessType() == type, true, [this, type] {
            _flow.chooseBusinessType(type);
            rebuild();
        }));
    }
    // The last type is taken out of the grid and drawn by itself below it. takeLast needs a list
    // that isn't empty, so businessTypes must hold at least one type.
    QWidget *other = tiles.takeLast();
    return column({new LBootHeading(eyebrow(), QStringLiteral("¿A qué se dedica tu negocio?"),
                                    QStringLiteral("Así encendemos sólo lo que vas a usar.")),
                   new LBootGrid(tiles, 2), other, problemLine()});
}

// Draws one independent switch per module. Pressing a tile flips its member in a copy of the
// modules and hands the whole copy back to the flow.
QWidget *OnboardingWizard::modulesStep()
{
    const OnboardingModules shown = _flow.modules();
    // Must follow the order of moduleTiles(), as the loop uses one index for both: position 1 is
    // the "Fiado" tile and the credit switch. It also needs as many entries as there are tiles, or
    // the index would run past its end.
    bool OnboardingModules::*const members[] = {&OnboardingModules::inventory, &OnboardingModules::credit,
                                                &OnboardingModules::wholesale, &OnboardingModules::shifts,
                                                &OnboardingModules::customers, &OnboardingModules::suppliers};
    QList<QWidget *> tiles;
    for (std::size_t at = 0; at < moduleTiles().size(); ++at) {
        bool OnboardingModules::*member = members[at];
        tiles.append(option(moduleTiles()[at], shown.*member, false, [this, member] {
            // Read again at the press and not taken from the copy made for drawing, so the flip
            // starts from the flow's latest state.
            OnboardingModules changed = _flow.modules();
            changed.*member = !(changed.*member);
            _flow.setModules(changed);
            rebuild();
        }));
    }
    return column({new LBootHeading(eyebrow(), QStringLiteral("¿Qué módulos quieres?"),
                                    QStringLiteral("Se pueden cambiar después en Configuración.")),
                   new LBootGrid(tiles, 2), problemLine()});
}

// Draws two groups: the primary currency, where one is chosen, and the others accepted besides it.
// Choosing another primary redraws both, because the second group is made of the currencies that
// remain.
QWidget *OnboardingWizard::currenciesStep()
{
    QList<QWidget *> primaries;
    for (const Currency &currency : CurrencyCatalog::builtIn()) {
        // Copied so that the handler owns the code and does not depend on the loop's currency.
        const QString code = currency.code;
        primaries.append(option(
            {QStringLiteral("moneda-principal-") + code, currency.name, currencyDescription(currency), {}},
            _flow.primary().code == code, true,
            [this, code] {
                _flow.choosePrimary(code);
                rebuild();
            },
            code));
    }
    QList<QWidget *> blocks{
        new LBootHeading(eyebrow(), QStringLiteral("¿Con qué te pagan?"),
                         QStringLiteral("La moneda de tus precios y las que también recibes.")),
        new LBootGroupLabel(QStringLiteral("Tus precios están en")), new LBootGrid(primaries, 2)};
    QList<QWidget *> extras;
    for (const Currency &currency : _flow.others()) {
        const QString code = currency.code;
        // These keys differ from the "moneda-principal-" ones, so the focus can't jump from one
        // group to the other when a currency changes group.
        extras.append(option(
            {QStringLiteral("asistente-") + code.toLower(),
             currency.name,
             code + QStringLiteral(" · se cuenta aparte en el corte"),
             {}},
            _flow.accepts(code), false,
            [this, code] {
                _flow.toggleAccepted(code);
                rebuild();
            },
            code));
    }
    // With no other currency the group is left out together with its label.
    if (!extras.isEmpty()) {
        blocks.append(new LBootGroupLabel(QStringLiteral("También recibes")));
        blocks.append(new LBootGrid(extras, 2));
    }
    blocks.append(new LBootHint(QStringLiteral("El tipo de cambio se captura al abrir cada turno.")));
    blocks.append(problemLine());
    return column(blocks);
}

QWidget *OnboardingWizard::catalogStep()
{
    // The preview is a second face of the same step, so the step number and the marked entry in
    // the side list stay as they were.
    if (_flow.isPreviewing()) {
        return previewFace();
    }
    // Makes the handler for a tile: it stores the choice and redraws. The catalogue work itself
    // starts later, from the next button.
    const auto choose = [this](CatalogStart start) {
        return [this, start] {
            _flow.chooseCatalogStart(start);
            rebuild();
        };
    };
    const auto selected = [this](CatalogStart start) { return _flow.catalogStart() == start; };
    QList<QWidget *> tiles;
    if (_flow.hasBaseCatalog()) {
        const std::optional<qint64> &count = _flow.baseCatalogCount();
        // The count has three states: no value while it is being read, 0 when nothing could be
        // brought, and a positive number. Just 0 turns the tile into a retry, which is drawn
        // unmarked and does not choose the catalogue.
        if (count && *count == 0) {
            tiles.append(
                option({QStringLiteral("catalogo-abarrotes"), QStringLiteral("Catálogo de abarrotes"),
                        QStringLiteral("Necesita internet. Toca para reintentar"), sideSteps()[4].icon},
                       false, true, [this] {
                           // A retry is ignored while a catalogue action runs. The count is
                           // cleared before the new read starts; cleared afterwards, it could wipe
                           // out a result that arrived at once.
                           if (!_flow.isSaving()) {
                               _flow.setBaseCatalogCount(std::nullopt);
                               rebuild();
                               countBaseCatalog();
                           }
                       }));
        } else {
            const QString subtitle = _flow.baseCatalogSubtitle();
            tiles.append(option({QStringLiteral("catalogo-abarrotes"),
                                 QStringLiteral("Catálogo de abarrotes"), subtitle, sideSteps()[4].icon},
                                selected(CatalogStart::baseCatalog), true,
                                choose(CatalogStart::baseCatalog)));
        }
    }
    tiles.append(option({QStringLiteral("catalogo-archivo"), QStringLiteral("Traer de un archivo"),
                         QStringLiteral("Excel o CSV"), moduleTiles()[0].icon},
                        selected(CatalogStart::importFile), true, choose(CatalogStart::importFile)));
    // Offered just when the constructor was given a sync function.
    if (_flow.panelReachable()) {
        tiles.append(option({QStringLiteral("catalogo-panel"), QStringLiteral("Ya lo capturé en el panel"),
                             QStringLiteral("Se baja de panel.lumaro.mx"), sideSteps()[3].icon},
                            selected(CatalogStart::panel), true, choose(CatalogStart::panel)));
    }
    tiles.append(option({QStringLiteral("catalogo-cero"), QStringLiteral("Empezar de cero"),
                         QStringLiteral("Capturas al ir vendiendo"), moduleTiles()[2].icon},
                        selected(CatalogStart::empty), true, choose(CatalogStart::empty)));
    return column({new LBootHeading(eyebrow(), QStringLiteral("¿De dónde sale tu catálogo?"),
                                    QStringLiteral("Escoge el camino más corto para tu tienda.")),
                   new LBootGrid(tiles, 2),
                   new LBootHint(QStringLiteral(
                       "Ningún camino es definitivo: después traes tu archivo desde Productos.")),
                   problemLine()});
}

// Shows the best view the data allows: the picker once entries are there, else the summary if it
// has entries, else a hint that the catalogue can still be added. It may start on the summary and
// change to the picker when readEntries finishes.
QWidget *OnboardingWizard::previewFace()
{
    QWidget *body = nullptr;
    const std::optional<std::vector<BaseCatalogEntry>> &entries = _flow.entries();
    if (entries && !entries->empty()) {
        body = new BaseCatalogPicker({.entries = *entries,
                                      .excluded = _flow.excluded(),
                                      .onChanged =
                                          [this](QSet<QString> excluded) {
                                              // Stored in the flow before the redraw, because the
                                              // new picker takes its excluded codes from there.
                                              // _pickerPlace, a member of the wizard, is handed to
                                              // each new picker in turn.
                                              _flow.setExcluded(std::move(excluded));
                                              rebuild();
                                          },
                                      .maxListHeight = 260},
                                     _pickerPlace);
    } else if (_flow.defaultSetSummary() && _flow.defaultSetSummary()->entryCount > 0) {
        body = new BaseCatalogPreview(*_flow.defaultSetSummary(), 6);
    } else {
        body =
            new LBootHint(QStringLiteral("No se pudo abrir la vista previa. Puedes agregarlo de todos modos "
                                         "o regresar con «Atrás»."));
    }
    return column(
        {new LBootHeading(eyebrow(), QStringLiteral("Esto es lo que vas a tener"), _flow.previewBody()), body,
         problemLine()});
}

// Draws the summary with its links and the product count. It is drawn again after each count that
// arrives while this step is shown.
QWidget *OnboardingWizard::doneStep()
{
    auto *count = new LTextLabel(_flow.productCountText(),
                                 LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    count->setObjectName(QStringLiteral("asistente-productos"));
    count->setMaxLines(0);
    auto *countRow = new QWidget;
    auto *row = new QHBoxLayout(countRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(count, 1);
    if (_operations.syncPill) {
        // Asked for at every drawing, since the previous pill is deleted with its frame. The
        // function must therefore give a new widget each time, or null for none.
        if (QWidget *pill = _operations.syncPill()) {
            pill->setObjectName(QStringLiteral("asistente-sincronizacion"));
            row->addWidget(pill, 0, Qt::AlignVCenter);
        }
    }
    return column({new LBootHeading(eyebrow(), QStringLiteral("Todo listo"),
                                    QStringLiteral("Revisa y cambia lo que haga falta.")),
                   summaryBox(_flow.summary(),
                              [this](OnboardingStep step) {
                                  // The flow moves first, so that the redraw shows the step the
                                  // link named.
                                  _flow.goTo(step);
                                  rebuild();
                              }),
                   countRow, problemLine()});
}

// Returns true for a key it has dealt with. Escape goes back and both Enter keys press the primary
// button.
bool OnboardingWizard::onKey(QKeyEvent *event)
{
    // During a catalogue action Escape and Enter do nothing here, so the step can't change under
    // the running work.
    if (event->type() != QEvent::KeyPress || _flow.isSaving()) {
        return false;
    }
    if (event->key() == Qt::Key_Escape) {
        back();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is reported as handled even when the step can't go on.
        if (_flow.canGoNext()) {
            next();
        }
        return true;
    }
    return false;
}

void OnboardingWizard::back()
{
    // Noted before goBack changes the current step, and cleared after the redraw. Left set, it
    // would pull the focus back to a "Cambiar" link at later drawings of the summary, such as the
    // one after a product count.
    _leftStep = _flow.current();
    _flow.goBack();
    rebuild();
    _leftStep.reset();
}

// Handles the primary button and Enter. The catalogue step goes through beginCatalog and may wait
// on a coroutine; the others are stored by confirm before this returns. A step that could not be
// stored is redrawn in place with its message.
void OnboardingWizard::next()
{
    // Once finished, further presses are ignored, so the shell receives the result one time.
    if (_finished || !_flow.canGoNext()) {
        return;
    }
    // Kept because confirm changes the current step, and the work below depends on the step that
    // was left.
    const OnboardingStep before = _flow.current();
    if (before == OnboardingStep::catalog) {
        const CatalogAction action = _flow.beginCatalog();
        // Entries already in the flow are used again, so opening the preview a second time does
        // not read them anew.
        if (action == CatalogAction::preview && !_flow.entries()) {
            readEntries();
        }
        // Redrawn before the work starts, so the owner sees the state beginCatalog left while it
        // runs. carryOutCatalog draws again when it ends.
        rebuild();
        if (action == CatalogAction::carryOut) {
            carryOutCatalog(_flow.catalogStart());
        }
        return;
    }
    const bool moved = _flow.confirm();
    if (moved && before == OnboardingStep::businessInfo) {
        // The whole application speaks the chosen language from here on.
        if (LocaleController *locale = LocaleScope::maybeOf(this)) {
            locale->setBusinessLocale(_flow.locale());
        }
    }
    if (moved && before == OnboardingStep::done) {
        // Set before the callback, so a press that arrives while it runs is ignored. The timer
        // stops too, as the count is no longer shown.
        _finished = true;
        _countTimer->stop();
        if (_onFinished) {
            _onFinished(_flow.result());
        }
        return;
    }
    rebuild();
    // The last step can also be reached by walking forward after a "Cambiar", so the counting
    // starts here as well as in carryOutCatalog.
    if (moved && _flow.current() == OnboardingStep::done) {
        startCounts();
    }
}

void OnboardingWizard::startCounts()
{
    if (!_operations.countProducts) {
        return;
    }
    // Starting a running timer just begins its two seconds again, so repeated calls don't add up.
    // The direct call below spares the owner the first wait.
    _countTimer->start();
    countProducts();
}

// Stores the product count and redraws the last step. On failure it logs, keeps the previous count
// and leaves the next try to the timer.
QCoro::Task<> OnboardingWizard::countProducts()
{
    QPointer<OnboardingWizard> alive{this};
    try {
        // Copied into the coroutine because a lambda's captures live in the function object. The
        // member goes with the wizard, while the copy lasts until the awaited call has ended.
        const auto countNow = _operations.countProducts;
        const qint64 count = co_await countNow();
        if (alive) {
            _flow.setProductCount(count);
            // The timer keeps running while the owner revisits a step. The count is stored then
            // too, but a redraw would disturb that step for nothing.
            if (_flow.current() == OnboardingStep::done) {
                rebuild();
            }
        }
    } catch (const std::exception &error) {
        qWarning("Conteo de productos: %s", error.what());
    }
}

QCoro::Task<> OnboardingWizard::countBaseCatalog()
{
    QPointer<OnboardingWizard> alive{this};
    // Stays 0 when there is no operation or it throws, which draws the starter tile as a retry.
    qint64 count = 0;
    try {
        if (_operations.countBaseCatalog) {
            const auto countBase = _operations.countBaseCatalog;
            count = co_await countBase();
        }
    } catch (const std::exception &error) {
        qWarning("Conteo del catálogo de arranque: %s", error.what());
    }
    if (alive) {
        _flow.setBaseCatalogCount(count);
        rebuild();
    }
}

// Reads the starter set's count and then its summary. A failed count skips the summary as well,
// and what was stored before the failure is kept.
QCoro::Task<> OnboardingWizard::readDefaultSet()
{
    QPointer<OnboardingWizard> alive{this};
    try {
        if (_operations.countDefaultSet) {
            const auto countSet = _operations.countDefaultSet;
            const std::optional<qint64> count = co_await countSet();
            // Tested after each wait, because the wizard may have been closed meanwhile and its
            // flow with it.
            if (!alive) {
                co_return;
            }
            _flow.setDefaultSetCount(count);
        }
        if (_operations.readDefaultSetSummary) {
            const auto readSummary = _operations.readDefaultSetSummary;
            BaseCatalogSummary summary = co_await readSummary();
            if (!alive) {
                co_return;
            }
            _flow.setDefaultSetSummary(std::move(summary));
        }
    } catch (const std::exception &error) {
        qWarning("Resumen del catálogo de arranque: %s", error.what());
    }
    // Other steps are left undisturbed; the catalogue step takes the values from the flow whenever
    // it is drawn.
    if (alive && _flow.current() == OnboardingStep::catalog) {
        rebuild();
    }
}

QCoro::Task<> OnboardingWizard::readEntries()
{
    // Blocks a second read while one is pending: the owner can leave the preview and open it again
    // before the entries arrive, when the flow still has none.
    if (!_operations.readDefaultSetEntries || _readingEntries) {
        co_return;
    }
    _readingEntries = true;
    QPointer<OnboardingWizard> alive{this};
    try {
        const auto read = _operations.readDefaultSetEntries;
        std::vector<BaseCatalogEntry> entries = co_await read();
        if (!alive) {
            co_return;
        }
        // Once the seeding has started the picker is gone: what it would show no longer matters.
        if (!_flow.isSaving()) {
            _flow.setEntries(std::move(entries));
            if (_flow.current() == OnboardingStep::catalog) {
                rebuild();
            }
        }
    } catch (const std::exception &error) {
        // The preview falls back to the summary; the whole catalogue can still be added.
        qWarning("Productos del catálogo de arranque: %s", error.what());
    }
    // Cleared after a failure too, so that opening the preview again retries the read.
    if (alive) {
        _readingEntries = false;
    }
}

// Runs the chosen start and reports to the flow how it ended. An exception counts as failure; a
// start whose operation is missing does nothing and counts as success, so the wizard goes on.
QCoro::Task<> OnboardingWizard::carryOutCatalog(CatalogStart start)
{
    QPointer<OnboardingWizard> alive{this};
    bool succeeded = false;
    try {
        switch (start) {
        case CatalogStart::baseCatalog:
            if (_operations.seedBaseCatalog) {
                // Named, not temporaries of the awaited call: the compiler would destroy those twice.
                const auto seed = _operations.seedBaseCatalog;
                const QSet<QString> leaveOut = _flow.excluded();
                co_await seed(leaveOut);
            }
            break;
        case CatalogStart::importFile:
            if (_operations.importFromFile) {
                const auto import = _operations.importFromFile;
                // A guarded pointer, so the import can notice if the wizard is gone while it is
                // open.
                const QPointer<QWidget> place{this};
                co_await import(place);
            }
            break;
        case CatalogStart::panel:
            if (_operations.syncFromPanel) {
                // Only asks for the sync and does not wait for it. Products that come down later
                // show up through the repeated count on the last step.
                _operations.syncFromPanel();
            }
            break;
        case CatalogStart::empty:
            break;
        }
        // Reached just when nothing above threw.
        succeeded = true;
    } catch (const std::exception &error) {
        qWarning("Catálogo inicial: %s", error.what());
    }
    if (!alive) {
        co_return;
    }
    // Told of both outcomes, so the flow can end the running state before the redraw.
    _flow.endCatalog(succeeded);
    rebuild();
    if (succeeded) {
        // Started after a success only, since a failure keeps the owner in the catalogue step.
        startCounts();
    }
}
