#include "ui/design/tokens/l_fonts.h"

#include "ui/design/tokens/tabular_figures.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Debian does not package "Plus Jakarta Sans"; Manrope, a geometric sans of the same build and
// weights under the same open licence, stands in for it under the interface face's name.
constexpr char standInFamily[] = "Manrope";

double logicalDpi()
{
    // Without a screen, or with one that reports no usable density, 96 is taken, which also keeps
    // the division in sizedFont away from zero.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

QFont::Weight cssWeight(int weight)
{
    return static_cast<QFont::Weight>(qBound(100, weight, 900));
}

// At 96 dpi a size of 13.5 pixels becomes 13.5 * 72 / 96 = 10.125 points.
QFont sizedFont(const QString &family, qreal pixelSize, int weight)
{
    QFont font(family);
    // Sizes are logical pixels with fractions (13.5, 16.5): points keep the fraction.
    font.setPointSizeF(pixelSize * 72.0 / logicalDpi());
    font.setWeight(cssWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QFont lFont(qreal pixelSize, int weight, LFigures figures, qreal letterSpacing)
{
    const QString family = QString::fromLatin1(figures == LFigures::tabular ? lTabularFamily : lUiFamily);
    QFont font = sizedFont(family, pixelSize, weight);
    // The interface face stands second, so characters the tabular face lacks can be taken from it.
    font.setFamilies({family, QString::fromLatin1(lUiFamily)});
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

QFont lMonoFont(qreal pixelSize, int weight)
{
    QFont font = sizedFont(QString::fromLatin1(lMonoFamily), pixelSize, weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QStringList loadDesignFonts()
{
    QStringList families;
    // Loading twice would register every face twice.
    if (QFontDatabase::families().contains(QString::fromLatin1(lTabularFamily))) {
        // A repeated call returns an empty list, not the families of the first one.
        return families;
    }
    const QDir folder(QStringLiteral(":/fonts"));
    for (const QString &name : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray data = file.readAll();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id >= 0) {
            families << QFontDatabase::applicationFontFamilies(id);
        }
        if (name.startsWith(QLatin1String(standInFamily))) {
            const QByteArray tabular = withTabularFigures(data, QString::fromLatin1(lTabularFamily));
            // An empty result becomes -1, the value Qt also returns for font data it cannot load,
            // so either failure only leaves out this copy.
            const int tabularId = tabular.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(tabular);
            if (tabularId >= 0) {
                families << QFontDatabase::applicationFontFamilies(tabularId);
            }
        }
    }
    QFont::insertSubstitution(QString::fromLatin1(lUiFamily), QString::fromLatin1(standInFamily));
    QFont::insertSubstitution(QString::fromLatin1(lTabularFamily), QString::fromLatin1(lUiFamily));
    families.removeDuplicates();
    return families;
}
