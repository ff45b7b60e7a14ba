/*
 * Checks two pieces the catalogue tools share: the frame a tool is drawn in, and the recorder that
 * stores a product event and applies it to the catalogue. The frame is shown in a test window with
 * a sample body, then worked by keyboard and measured at three widths. The recorder runs on a
 * register of its own, where the stored events and the catalogue are compared after a good payload
 * and after one that cannot be applied.
 */
#include "session/catalog_tools.h"

#include "app/ui/settings/settings_fixture.h"
#include "data/catalog/catalog_sqlite.h"
#include "domain/catalog/product_draft.h"
#include "domain/events/product_events.h"
#include "ui/catalog_tools/catalog_card.h"
#include "ui/catalog_tools/catalog_tool_scaffold.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A tool with a card of three lines and a primary button.
CatalogToolScaffold *sampleTool(std::function<void()> onBack)
{
    auto *lines = new QWidget;
    auto *column = new QVBoxLayout(lines);
    for (const char *line : {"Abarrotes", "Bebidas", "Lácteos"}) {
        column->addWidget(new LTextLabel(QString::fromUtf8(line), LTextStyle{.size = 14}));
    }
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(new CatalogCard(lines));
    bodyColumn->addStretch(1);
    return new CatalogToolScaffold(
        {.title = QStringLiteral("Departamentos"),
         .subtitle = QStringLiteral("Agrupa tus productos"),
         .body = body,
         .primary = new LPrimaryButton({.key = QStringLiteral("tool-primary"),
                                        .label = QStringLiteral("Nuevo departamento"),
                                        .onPressed = [] {}}),
         .onBack = std::move(onBack)});
}

} // namespace

TEST(CatalogToolScaffold, escGoesBackAtOnceOnlyWhenABackActionIsGiven)
{
    for (const bool withBack : {true, false}) {
        SCOPED_TRACE(withBack ? "with a back action" : "without one");
        int backs = 0;
        TestWindow window;
        // A null function is how the frame is told that there is no way back. The std::function
        // type is spelled out because a lambda and nullptr have no common type for the
        // conditional.
        CatalogToolScaffold *tool =
            sampleTool(withBack ? std::function<void()>([&backs] { ++backs; }) : nullptr);
        window.show(tool);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), tool) << "Esc works before any click";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(backs, withBack ? 1 : 0);
        EXPECT_EQ(child<QWidget>(window.window, QStringLiteral("screen-back")) != nullptr, withBack)
            << "Volver is shown only with a back action";
        EXPECT_NE(child<QWidget>(window.window, QStringLiteral("tool-primary")), nullptr);
    }
}

TEST(CatalogToolScaffold, drawsAtEveryWidthWithWiderMarginsOnWideScreens)
{
    for (const int width : {1280, 800, 500}) {
        TestWindow window({width, 700});
        CatalogToolScaffold *tool = sampleTool([] {});
        window.show(tool);
        // Read after the tool is shown, because the margin follows the width: 24 from wideFrom up
        // and 12 below it.
        const int margin = tool->layout()->contentsMargins().left();
        EXPECT_EQ(margin, width >= CatalogToolScaffold::wideFrom ? 24 : 12) << width;
        window.sheet(QStringLiteral("catalog-tool-%1").arg(width));
    }
}

TEST(CatalogRecorder, recordsAndAppliesAProductEventAsOneUnit)
{
    OpenRegister open;
    CatalogSqlite &catalog = open.reg().catalog();
    const EventRecorder recorder = catalogRecorder(open.reg());
    // Hands the recorder the catalogue's applyEvent along with the event, so storing and applying
    // succeed or fail together in one call.
    const auto record = [&](EventType type, Json payload) {
        return recorder(type, std::move(payload),
                        [&catalog](const Event &event) { catalog.applyEvent(event); });
    };
    ProductDraft draft;
    draft.id = QStringLiteral("p-cafe");
    draft.code = QStringLiteral("7501000111213");
    draft.description = QStringLiteral("Café soluble");
    draft.price = 129900;
    const Event event = record(EventType::productSaved, productSavedPayload(draft));
    EXPECT_EQ(event.type(), EventType::productSaved);
    const std::optional<Product> saved = catalog.findByCode(draft.code);
    ASSERT_TRUE(saved.has_value()) << "applied to the catalogue at once";
    EXPECT_EQ(saved->price, 129900);
    EXPECT_EQ(open.eventsOf("product.saved"), 1);

    // A payload the catalogue cannot apply leaves no event behind.
    EXPECT_ANY_THROW(record(EventType::productSaved, Json{{"product", "not an object"}}));
    // Still the one event of the coffee. Here the product is a string where an object is needed,
    // so applying it throws, and the event stored in the same unit goes with it.
    EXPECT_EQ(open.eventsOf("product.saved"), 1);
}
