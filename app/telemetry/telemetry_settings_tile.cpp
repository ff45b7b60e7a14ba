/*
 * Shows the setting as a switch row and keeps the two in step. A toggle goes to the service, and
 * the change signal of the settings leads back to refresh, which reads the stored value again. The
 * tile holds no copy of the state, so a change made elsewhere shows up here too.
 */
#include "telemetry_settings_tile.h"

#include "telemetry/telemetry_service.h"
#include "telemetry/telemetry_settings.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/tokens/l_text_label.h"

#include <QVBoxLayout>

TelemetrySettingsTile::TelemetrySettingsTile(TelemetryService &service, bool canChange, QWidget *parent)
    : QWidget(parent)
    , _service(service)
    , _canChange(canChange)
    , _switch(new LSwitchRow({}, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(_switch);
    if (!_canChange) {
        auto *note = new LTextLabel(QStringLiteral("Sólo el dueño puede cambiar esta opción."),
                                    {.size = 12, .colour = QColor::fromRgba(LPalette::muted)}, this);
        note->setObjectName(QStringLiteral("telemetry-note"));
        layout->addWidget(note);
    }
    // With this tile as the context object, Qt drops the connection when the tile is destroyed, so
    // the lambda cannot run on a dead tile.
    connect(&_service.settings(), &TelemetrySettings::enabledChanged, this, [this] { refresh(); });
    refresh();
}

void TelemetrySettingsTile::refresh()
{
    LSwitchRowSpec spec;
    spec.key = QStringLiteral("telemetry-switch");
    spec.title = QStringLiteral("Enviar estadística anónima de uso");
    spec.subtitle =
        QStringLiteral("Ayuda a mejorar Lumaro. Sólo manda cuántas ventas hubo cada día (sin montos), "
                       "qué módulos se usan y qué errores ocurren. Nunca manda nombres, montos, "
                       "productos ni clientes.");
    spec.value = _service.settings().isEnabled();
    // For a user without the right, the callback stays unset and the row has no path to the
    // service.
    if (_canChange) {
        spec.onChanged = [this](bool enabled) { _service.setEnabled(enabled); };
    }
    _switch->setSpec(spec);
}
