#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads what a receipt printer would print from the bytes it was sent: the commands are skipped
// by their own lengths and the text is decoded as code page 850 (the letters of Spanish; any
// other byte above 0x7F reads as "?"). Written apart from the program's encoder, so a fault there
// cannot hide itself here. Lines as printed, trailing blanks removed; `cuts` counts paper cuts.
struct EscPosText
{
    QStringList lines;
    int cuts = 0;
    int drawerPulses = 0;

    static EscPosText read(const QByteArray &bytes)
    {
        EscPosText out;
        QString line;
        const auto at = [&bytes](qsizetype index) {
            return index < bytes.size() ? static_cast<unsigned char>(bytes.at(index)) : 0U;
        };
        const auto endLine = [&out, &line] {
            while (line.endsWith(QLatin1Char(' '))) {
                line.chop(1);
            }
            out.lines << line;
            line.clear();
        };
        qsizetype index = 0;
        while (index < bytes.size()) {
            const unsigned char byte = at(index);
            if (byte == 0x1B) {
                index += escLength(at(index + 1), out);
            } else if (byte == 0x1D) {
                index += gsLength(bytes, index, out);
            } else if (byte == 0x10 || byte == 0x1C) {
                index += 3;
            } else if (byte == '\n') {
                endLine();
                ++index;
            } else {
                if (byte >= 0x20) {
                    line += byte < 0x80 ? QChar(byte) : cp850(byte);
                }
                ++index;
            }
        }
        if (!line.isEmpty()) {
            endLine();
        }
        return out;
    }

    // The printed lines that contain the text.
    QStringList linesWith(const QString &text) const { return lines.filter(text); }

private:
    static qsizetype escLength(unsigned char command, EscPosText &out)
    {
        switch (command) {
        case '@':
        case '2':
            return 2;
        case 'p':
            ++out.drawerPulses;
            return 5;
        case 'i':
        case 'm':
            ++out.cuts;
            return 2;
        default:
            // ESC a, E, t, d, !, -, M, J, R, 3 and the like carry one byte.
            return 3;
        }
    }

    static qsizetype gsLength(const QByteArray &bytes, qsizetype index, EscPosText &out)
    {
        const auto at = [&bytes](qsizetype where) {
            return where < bytes.size() ? static_cast<unsigned char>(bytes.at(where)) : 0U;
        };
        const unsigned char command = at(index + 1);
        if (command == 'V') {
            ++out.cuts;
            return at(index + 2) >= 65 ? 4 : 3;
        }
        if (command == 'k') {
            const unsigned char kind = at(index + 2);
            if (kind <= 6) {
                qsizetype end = index + 3;
                while (end < bytes.size() && at(end) != 0) {
                    ++end;
                }
                return end + 1 - index;
            }
            return 4 + at(index + 3);
        }
        if (command == '(') {
            return 5 + at(index + 3) + 256 * at(index + 4);
        }
        if (command == 'v') {
            const qsizetype width = at(index + 4) + 256 * at(index + 5);
            const qsizetype height = at(index + 6) + 256 * at(index + 7);
            return 8 + width * height;
        }
        return 3;
    }

    static QChar cp850(unsigned char byte)
    {
        switch (byte) {
        case 0x81:
            return QChar(0x00FC);
        case 0x82:
            return QChar(0x00E9);
        case 0x90:
            return QChar(0x00C9);
        case 0xA0:
            return QChar(0x00E1);
        case 0xA1:
            return QChar(0x00ED);
        case 0xA2:
            return QChar(0x00F3);
        case 0xA3:
            return QChar(0x00FA);
        case 0xA4:
            return QChar(0x00F1);
        case 0xA5:
            return QChar(0x00D1);
        case 0xA8:
            return QChar(0x00BF);
        case 0xAD:
            return QChar(0x00A1);
        case 0xB5:
            return QChar(0x00C1);
        case 0xD6:
            return QChar(0x00CD);
        case 0xE0:
            return QChar(0x00D3);
        case 0xE9:
            return QChar(0x00DA);
        default:
            return QLatin1Char('?');
        }
    }
};
