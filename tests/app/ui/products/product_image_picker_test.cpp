/*
 * Works the photo picker the way a user does and checks what it shows and reports. A fake file
 * selector supplies the path, a click or pick() starts the work, and the two callbacks note the
 * result in the fixture. Reading a photo takes time, so a test calls settle() before it looks at
 * the outcome. The lookups passed to open() decide which photo, if any, is there at the start.
 */
#include "ui/products/product_image_picker.h"

#include "support/chosen_file_selector.h"
#include "ui/design/tokens/l_text_label.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PickerTest : public ::testing::Test
{
protected:
    // The PNG format is named outright, so the content does not depend on the ending of the name.
    // The returned path lies in the temporary folder and goes away with the fixture.
    QString writePhoto(const QString &name, Qt::GlobalColor colour)
    {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(colour);
        QString path = _dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }

    // Writes any content under any name, which allows a file that is called an image and is none.
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        QFile file(_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // The fixture keeps ownership; the returned pointer holds until the next open() or the end of
    // the test. It returns only after settle(), so a photo found by the lookups is already loaded.
    ProductImagePicker *open(ProductPhotoLookups lookups)
    {
        Product product;
        product.id = QStringLiteral("p1");
        product.code = QStringLiteral("7501055300075");
        _picker.reset(
            new ProductImagePicker({.product = product,
                                    .lookups = std::move(lookups),
                                    .files = &_files,
                                    .onPicked = [this](const EncodedProductImage &photo) { _picked = photo; },
                                    .onRemoved = [this] { ++_removed; }}));
        _picker->show();
        settle();
        return _picker.get();
    }

    void settle()
    {
        // A failed ASSERT leaves only this function, not the test that called it, so later checks
        // may fail as well after a timeout.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !_picker->isBusy(); }, 5000));
        // Widgets given to deleteLater() are not removed by processEvents() when no event loop is
        // running, so their deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Gives nullptr both for a widget that does not exist and for one that is hidden, so tests can
    // treat the two alike.
    QWidget *visible(const QString &key)
    {
        // Links added to a shown picker appear once their queued show has run.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The deletions above must come first, or this could find an old widget of the same name
        // that is about to go.
        auto *found = _picker->findChild<QWidget *>(key);
        return found && found->isVisibleTo(_picker.get()) ? found : nullptr;
    }

    // Members are destroyed in reverse order, so the picker goes before the file selector it
    // points to and before the folder with its photos.
    QTemporaryDir _dir;
    ChosenFileSelector _files;
    std::unique_ptr<ProductImagePicker> _picker;
    std::optional<EncodedProductImage> _picked;
    int _removed = 0;
};

TEST_F(PickerTest, aPickedPhotoIsDecodedAndHandedOverWithoutBeingKept)
{
    ProductImagePicker *picker = open({});
    EXPECT_FALSE(picker->showsPhoto());
    _files.chosen = writePhoto(QStringLiteral("foto.png"), Qt::darkGreen);
    QTest::mouseClick(visible(QStringLiteral("foto-elegir")), Qt::LeftButton);
    settle();
    EXPECT_EQ(_files.lastFilters, QStringLiteral("Imagen (*.jpg *.jpeg *.png *.webp)"));
    ASSERT_TRUE(_picked);
    // The digest belongs to the encoded bytes handed over, not to the file that was picked.
    EXPECT_EQ(_picked->digest, sha256OfBytes(_picked->bytes));
    EXPECT_TRUE(picker->showsPhoto());
    EXPECT_NE(visible(QStringLiteral("foto-quitar")), nullptr);
    EXPECT_EQ(QDir(_dir.path()).entryList(QDir::Files).size(), 1) << "nothing written beside the picked file";
}

TEST_F(PickerTest, anUnreadableFileIsRefusedAndThePhotoShownStays)
{
    const QString shown = writePhoto(QStringLiteral("actual.png"), Qt::blue);
    ProductImagePicker *picker =
        open({.ownFile = [shown](const Product &) -> std::optional<QString> { return shown; }});
    ASSERT_TRUE(picker->showsPhoto());
    const QImage before = picker->image();
    // The name passes the dialog's filter, so only reading the content can show that this is no
    // image.
    _files.chosen = writeBytes(QStringLiteral("no-es-foto.png"), "esto no es una imagen");
    picker->pick();
    settle();
    EXPECT_EQ(picker->error(), QStringLiteral("No pude leer esa imagen. Prueba con otra."));
    // The photo is compared by its pixels, so a blanked or replaced picture would be noticed.
    EXPECT_EQ(picker->image(), before);
    EXPECT_FALSE(_picked);
    auto *error = _picker->findChild<LTextLabel *>(QStringLiteral("foto-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisibleTo(picker));
}

TEST_F(PickerTest, cancellingTheFileDialogChangesNothing)
{
    ProductImagePicker *picker = open({});
    // An empty choice is how the fake selector reports a cancelled dialog; it must lead to neither
    // a photo nor an error.
    _files.chosen.reset();
    picker->pick();
    settle();
    EXPECT_FALSE(picker->isBusy());
    EXPECT_FALSE(picker->error());
    EXPECT_FALSE(_picked);
    EXPECT_NE(visible(QStringLiteral("foto-elegir")), nullptr);
}

TEST_F(PickerTest, aCataloguePhotoCannotBeRemoved)
{
    const QString catalogue = writePhoto(QStringLiteral("catalogo.png"), Qt::yellow);
    // The catalogue has no file until a fetch has run, so the photo can only appear if the picker
    // asks for the download and then looks again.
    int fetched = 0;
    ProductImagePicker *picker =
        open({.ownFile = [](const Product &) -> std::optional<QString> { return std::nullopt; },
              .catalogFile = [&](const Product &) -> std::optional<QString> {
                  return fetched > 0 ? std::optional(catalogue) : std::nullopt;
              },
              .fetchCatalogPhoto = [&](const Product &) -> QCoro::Task<bool> {
                  ++fetched;
                  // The coroutine's lambda captures nothing because its closure is gone once this
                  // statement ends; the counter is raised outside it for that reason.
                  return []() -> QCoro::Task<bool> { co_return true; }();
              }});
    ASSERT_TRUE(QTest::qWaitFor([picker] { return picker->showsPhoto(); }, 2000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker->showsCataloguePhoto());
    EXPECT_EQ(visible(QStringLiteral("foto-quitar")), nullptr);
    EXPECT_NE(visible(QStringLiteral("foto-elegir")), nullptr);
}

TEST_F(PickerTest, removingReportsAnEmptyPhoto)
{
    const QString shown = writePhoto(QStringLiteral("actual.png"), Qt::blue);
    ProductImagePicker *picker =
        open({.ownFile = [shown](const Product &) -> std::optional<QString> { return shown; }});
    QTest::mouseClick(visible(QStringLiteral("foto-quitar")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The removal is reported once through its own callback, and the link disappears with the
    // photo.
    EXPECT_EQ(_removed, 1);
    EXPECT_FALSE(picker->showsPhoto());
    EXPECT_EQ(visible(QStringLiteral("foto-quitar")), nullptr);
}

} // namespace

// The picker's link is read whole beside a photo narrower than its words ("Elegir archi…").
TEST_F(PickerTest, theLinkIsReadWhole)
{
    ProductImagePicker *picker = open({});
    QWidget *link = visible(QStringLiteral("foto-elegir"));
    ASSERT_NE(link, nullptr);
    // A link at least as wide as its size hint has no need to shorten its text; the next check
    // maps its right edge into the picker to show that it is not cut off there.
    EXPECT_GE(link->width(), link->sizeHint().width());
    EXPECT_LE(link->mapTo(picker, QPoint(link->width(), 0)).x(), picker->width());
}
