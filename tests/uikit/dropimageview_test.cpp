/*
 * Sends drag-enter, leave and drop events straight to an image view and checks what it accepts,
 * when its border shows and which images it announces. The test files are written to a temporary
 * directory, and their URLs travel in mime data as a file manager would send them. A typical test
 * enters first, then leaves or drops, and reads the signal spy and the view's image. Content
 * decides whether a file counts as an image, so several files carry misleading names.
 */
#include "screenshots.h"
#include "uikit/dropimageview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace varnolt {
namespace {

// GoogleTest builds a new fixture for each test, so no border, image or file carries over from one
// to the next.
class DropImageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp() keeps the test body from running, so no test works with a
        // missing directory.
        ASSERT_TRUE(dir.isValid());
        view.resize(160, 120);
        view.show();
    }

    QString writeImage(const QString &name, QColor colour, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        // The format is given explicitly because QImage would otherwise take it from the file
        // suffix, and "picture" has none.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // The file is closed, and its bytes flushed, when this local goes out of scope, so the
        // caller can hand on the path at once.
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    static std::unique_ptr<QMimeData> files(const QStringList &paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    }
    // Sends a drag entering the view with `data`; returns whether the view took it.
    bool enter(const QMimeData *data)
    {
        // The event keeps only a pointer to `data`, so the caller must keep the mime data alive
        // during the call. Copy and move are both offered, and lastAction records the one the view
        // settled on.
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        lastAction = event.dropAction();
        return event.isAccepted();
    }
    bool drop(const QMimeData *data)
    {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(&view, &event);
    }

    QTemporaryDir dir;
    DropImageView view;
    Qt::DropAction lastAction = Qt::IgnoreAction;
};

TEST_F(DropImageViewTest, ATextFileIsRefusedOnEntryWithNoBorder)
{
    // Named like an image, but not one by content.
    for (const QString &name : {u"notes.txt"_qs, u"notes.png"_qs}) {
        // The same words are written under both names, so the ".png" suffix alone must not be
        // enough to get in.
        const auto data = files({writeFile(name, "just some words\n")});
        EXPECT_FALSE(enter(data.get())) << name.toStdString();
        EXPECT_FALSE(view.isHighlighted());
    }
    QMimeData text;
    text.setText(u"hello"_qs);
    EXPECT_FALSE(enter(&text));
    EXPECT_FALSE(view.isHighlighted());
}

TEST_F(DropImageViewTest, AnImageDragIsCopiedWithABorderThatLeaveAndDropAlwaysClear)
{
    leave(); // with no border shown
    EXPECT_FALSE(view.isHighlighted());
    // An image file whose name does not say so is judged by its content.
    const QString unnamed = writeImage(u"picture"_qs, Qt::red, QSize(8, 8));
    const auto data = files({unnamed});
    ASSERT_TRUE(enter(data.get()));
    EXPECT_EQ(lastAction, Qt::CopyAction);
    EXPECT_TRUE(view.isHighlighted());
    test::saveScreenshot(&view, u"dropimageview-highlighted"_qs);
    leave();
    EXPECT_FALSE(view.isHighlighted());

    QMimeData imageData;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    imageData.setImageData(image);
    ASSERT_TRUE(enter(&imageData));
    EXPECT_TRUE(view.isHighlighted());
    QSignalSpy spy(&view, &DropImageView::imageDropped);
    EXPECT_TRUE(drop(&imageData));
    EXPECT_FALSE(view.isHighlighted());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].value<QImage>().pixelColor(0, 0), QColor(Qt::blue));
    // Raw image data comes from no file, so the second signal argument is an invalid variant.
    EXPECT_FALSE(spy[0][1].isValid());
}

TEST_F(DropImageViewTest, ThreeImageFilesShowTheThirdAndAnnounceEachInOrder)
{
    // Each width marks its file: 10, 20 and 30 match 10 * (i + 1) in the loop, so a swapped order
    // would show.
    const QStringList paths = {writeImage(u"a.png"_qs, Qt::red, {10, 10}), writeImage(u"b.png"_qs, Qt::green, {20, 10}),
                               writeImage(u"c.png"_qs, Qt::blue, {30, 10})};
    QSignalSpy spy(&view, &DropImageView::imageDropped);
    const auto data = files(paths);
    ASSERT_TRUE(enter(data.get()));
    EXPECT_TRUE(drop(data.get()));
    ASSERT_EQ(spy.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(spy[i][0].value<QImage>().width(), 10 * (i + 1));
    EXPECT_EQ(view.image().width(), 30);
    EXPECT_EQ(view.image().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(view.isHighlighted());
    test::saveScreenshot(&view, u"dropimageview-image"_qs);
}

TEST_F(DropImageViewTest, AnUnreadableImageFileIsSkippedAndTheDropSucceeds)
{
    // A PNG signature followed by garbage: it looks like an image until it is read.
    const QString garbage = writeFile(u"broken.png"_qs, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\x5a'));
    QSignalSpy spy(&view, &DropImageView::imageDropped);
    {
        const auto data = files({garbage});
        ASSERT_TRUE(enter(data.get()));
        EXPECT_TRUE(drop(data.get()));
        // The drop counts as accepted even though nothing was announced and the view stays without
        // an image.
        EXPECT_EQ(spy.size(), 0);
        EXPECT_TRUE(view.image().isNull());
    }
    // The good file sits between two broken ones: the first must not stop the loop, and the last
    // must not clear the image already shown. One signal and a width of 5 prove both.
    const auto data = files({garbage, writeImage(u"good.png"_qs, Qt::green, {5, 5}), garbage});
    ASSERT_TRUE(enter(data.get()));
    EXPECT_TRUE(drop(data.get()));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(view.image().width(), 5);
    // Nothing usable at all: refused.
    const auto none = files({writeFile(u"words.txt"_qs, "words")});
    EXPECT_FALSE(enter(none.get()));
    EXPECT_FALSE(drop(none.get()));
}

} // namespace
} // namespace varnolt
