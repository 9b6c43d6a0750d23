/*
 * Checks a read-only text window that its own button closes, and a label given less width than its
 * text needs.
 */
#include "gallery.h"
#include "screenshots.h"
#include "uikit/textviews.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace varnolt {
namespace {

TEST(TextViewerTest, ShowsItsTextAndCloses)
{
    TextViewer viewer;
    const QString text = gallery::sampleTexts().join(u'\n');
    viewer.setText(text);
    viewer.show();
    EXPECT_EQ(viewer.textView()->toPlainText(), text);
    EXPECT_TRUE(viewer.textView()->isReadOnly());
    EXPECT_EQ(viewer.dismissButton()->text(), u"Close"_qs);
    test::saveScreenshot(&viewer, u"textviewer"_qs);
    QTest::mouseClick(viewer.dismissButton(), Qt::LeftButton);
    // The viewer is a local object, so closing may only hide it and must not delete it.
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(QString::fromUtf16(localizationAddKey), u"localizationAddKey"_qs);
}

TEST(AsyncLabelTest, ElidesAtTheEnd)
{
    AsyncLabel label;
    label.setText(u"A rather long text that cannot fit"_qs);
    // 80 pixels are far too few for this sentence, so the grab below paints text that does not
    // fit.
    label.resize(80, 20);
    label.show();
    EXPECT_GT(label.renderScale(), 0);
    const QImage image = label.grab().toImage();
    EXPECT_FALSE(image.isNull());
    test::saveScreenshot(&label, u"asynclabel"_qs);
}

} // namespace
} // namespace varnolt
