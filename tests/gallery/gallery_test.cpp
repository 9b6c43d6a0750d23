/*
 * Checks that the available fonts cover the sample texts, and that each section builds alone in a
 * window and leaves a readable screenshot.
 */
#include "gallery.h"
#include "screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <memory>

namespace varnolt::gallery {
namespace {

TEST(GalleryTest, SampleTextsHaveEveryGlyph)
{
    // A missing font package shows here first: CJK or emoji glyphs come out as glyph 0.
    EXPECT_EQ(textsWithMissingGlyphs(sampleTexts(), QApplication::font()), QStringList());
    EXPECT_EQ(textsWithMissingGlyphs({QStringLiteral("\U000F0000")}, QApplication::font()).size(), 1)
        << "a private-use character no font has must be reported";
}

TEST(GalleryTest, EverySectionBuildsAndIsSaved)
{
    // Names must be unique, since they select a section and form its screenshot's file name.
    QStringList names;
    for (const Section &section : sections()) {
        EXPECT_FALSE(names.contains(section.name)) << section.name.toStdString();
        names.append(section.name);
        // Owned here because the window has no parent; it is freed before the next section is
        // built.
        std::unique_ptr<QWidget> window(makeWindow({section}));
        const QString path = test::saveScreenshot(window.get(), QStringLiteral("gallery-") + section.name);
        // Reading the file back shows whether saving worked, as the path is returned either way.
        const QImage image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_GT(image.width(), 100);
    }
}

} // namespace
} // namespace varnolt::gallery
