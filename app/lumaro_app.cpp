#include "lumaro_app.h"

#include <QLabel>
#include <QVBoxLayout>

LumaroApp::LumaroApp(std::optional<QString> bootVersionText, QWidget *parent)
    : QWidget(parent)
    , _bootVersionText(std::move(bootVersionText))
{
    setObjectName(QStringLiteral("lumaro-app"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();

    auto *brand = new QLabel(QStringLiteral("Lumaro"), this);
    brand->setObjectName(QStringLiteral("arranque-marca"));
    brand->setAlignment(Qt::AlignCenter);
    QFont brandFont = brand->font();
    brandFont.setPointSize(28);
    brandFont.setBold(true);
    brand->setFont(brandFont);
    layout->addWidget(brand);

    auto *status = new QLabel(QStringLiteral("Iniciando la caja…"), this);
    status->setObjectName(QStringLiteral("arranque-estado"));
    status->setAlignment(Qt::AlignCenter);
    layout->addWidget(status);

    if (_bootVersionText) {
        auto *version = new QLabel(QStringLiteral("Versión ") + *_bootVersionText, this);
        version->setObjectName(QStringLiteral("arranque-version"));
        version->setAlignment(Qt::AlignCenter);
        layout->addWidget(version);
    }
    layout->addStretch();
}
