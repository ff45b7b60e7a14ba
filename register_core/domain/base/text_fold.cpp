/*
 * Gives names one comparable form by lowering, replacing letters and closing up blanks, so "  Peña
 * LÓPEZ " becomes "pena lopez".
 */
#include "domain/base/text_fold.h"

QString foldText(const QString &text)
{
    // Lowering first lets the switch list only lower-case code points: Á is already á here.
    QString folded = text.toLower().trimmed();
    for (QChar &character : folded) {
        switch (character.unicode()) {
        case 0x00E1:
            character = QLatin1Char('a');
            break;
        case 0x00E9:
            character = QLatin1Char('e');
            break;
        case 0x00ED:
            character = QLatin1Char('i');
            break;
        case 0x00F3:
            character = QLatin1Char('o');
            break;
        case 0x00FA:
        case 0x00FC:
            character = QLatin1Char('u');
            break;
        case 0x00F1:
            character = QLatin1Char('n');
            break;
        default:
            break;
        }
    }
    return folded.simplified();
}
