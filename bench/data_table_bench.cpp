/*
 * Measures how long a searchable table takes to answer a key press, from the event reaching the
 * field to the table rendered into a pixmap. A window with the table is built for each run over
 * one shared list of product names, which supplies the cells, the sort keys and the search texts
 * alike. Key events are then sent straight to the search field, adding a letter and removing it in
 * turn, so the text returns to its start every second iteration. Three variants differ in the text
 * already typed and in whether the table is sorted.
 */
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>
#include <memory>

// Typing one character in the search of a 50,000-row table, until the table is drawn again.
namespace {

const QStringList &names()
{
    static const QStringList words{QStringLiteral("Café de olla"),      QStringLiteral("Leche entera"),
                                   QStringLiteral("Pan dulce"),         QStringLiteral("Refresco de cola"),
                                   QStringLiteral("Tortillas de maíz"), QStringLiteral("Jabón de barra"),
                                   QStringLiteral("Huevo blanco"),      QStringLiteral("Atún en agua"),
                                   QStringLiteral("Frijol negro"),      QStringLiteral("Azúcar estándar"),
                                   QStringLiteral("Aceite vegetal"),    QStringLiteral("Galletas marías")};
    // Built once and shared by every run. Row 13 reads "Leche entera 113 g · 750100013": the word
    // repeats every 12 rows, the grams every 900, and the final number makes each name unique.
    static const QStringList all = [] {
        QStringList list;
        for (int i = 0; i < 50000; ++i) {
            list << QStringLiteral("%1 %2 g · %3")
                        .arg(words.at(i % words.size()))
                        .arg(100 + i % 900)
                        .arg(750100000 + i);
        }
        return list;
    }();
    return all;
}

// The window owns the table and, through it, the search field; both raw pointers are valid only
// while the window lives.
struct Table
{
    std::unique_ptr<QWidget> window;
    LDataTable *table = nullptr;
    QLineEdit *search = nullptr;
};

Table makeTable(bool sorted)
{
    Table made;
    made.window = std::make_unique<QWidget>();
    made.window->resize(1280, 800);
    LDataTableSpec spec;
    spec.columns = {{.label = QStringLiteral("Producto"),
                     .flex = 3,
                     .sortKey = [](int row) { return QVariant(names().at(row)); }},
                    {.label = QStringLiteral("Precio"), .width = 120, .alignEnd = true}};
    spec.rowCount = int(names().size());
    // Returns one widget per column, in the order of the columns above. Row 1234 shows the price
    // $234.50.
    spec.buildRow = [](int row) {
        return QList<QWidget *>{LDataTable::cellText(names().at(row)),
                                LDataTable::cellText(QStringLiteral("$%1.50").arg(row % 500), true)};
    };
    spec.emptyText = QStringLiteral("Sin productos");
    spec.searchHint = QStringLiteral("Buscar producto");
    // Row numbers tie everything together: text N must describe the row that buildRow and sortKey
    // produce for N, so all three read the same list.
    spec.searchTexts = names();
    spec.countLabel = [](int count) { return QStringLiteral("%1 productos").arg(count); };
    made.table = new LDataTable(spec, made.window.get());
    made.table->setGeometry(made.window->rect());
    made.window->show();
    if (sorted) {
        // Column 0 is the one with a sort key.
        made.table->change([](LDataTableLogic &state) { state.tapSort(0); });
    }
    QApplication::processEvents();
    made.search = made.table->findChild<QLineEdit *>(QStringLiteral("tabla-buscar"));
    made.search->setFocus();
    return made;
}

// Delivers both events synchronously to the field itself, without passing through the window
// system.
void press(QLineEdit *input, int key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(input, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(input, &up);
}

// Each iteration is one keystroke: a character, then taking it back, in turn.
void typeOneCharacter(benchmark::State &state, const QString &start, bool sorted)
{
    Table table = makeTable(sorted);
    for (const QChar c : start) {
        // Key 0 is enough here, since the line edit inserts the event's text.
        press(table.search, 0, QString(c));
    }
    QApplication::processEvents();
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            press(table.search, Qt::Key_Backspace, {});
        } else {
            press(table.search, Qt::Key_E, QStringLiteral("e"));
        }
        typed = !typed;
        // Runs whatever the key press left queued before the table is drawn, so that work counts
        // in the iteration.
        QApplication::processEvents();
        benchmark::DoNotOptimize(table.table->grab());
    }
    // Read after the loop, so it depends on whether the last iteration added the letter or removed
    // it.
    state.counters["visible"] = double(table.table->visibleRows().size());
}

void firstCharacter(benchmark::State &state)
{
    // All twelve product words contain an "e", so a plain substring match keeps all 50,000 rows.
    typeOneCharacter(state, {}, false);
}
void narrowingSearch(benchmark::State &state)
{
    // Only "Café de olla" begins with these letters, one row in twelve: 4,167 names.
    typeOneCharacter(state, QStringLiteral("caf"), false);
}
void firstCharacterSorted(benchmark::State &state)
{
    typeOneCharacter(state, {}, true);
}

} // namespace

BENCHMARK(firstCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(narrowingSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(firstCharacterSorted)->Unit(benchmark::kMillisecond);
