/*
 * Assembles gallery pages from sections and holds the helpers that sections, main and the tests
 * share. makeWindow() turns each section into a title and a widget by calling its factory, so a
 * section's widgets exist only once a window is made. lightAndDark() wraps such a factory to show
 * its result under two palettes, and textsWithMissingGlyphs() lays texts out to find characters
 * without a glyph.
 */
#include "gallery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace varnolt::gallery {

QList<Section> sections()
{
    return {assetsSection(), colorsSection(), appearanceSection(), textSection(), smallViewsSection(), formsSection(), pathsSection(),
            bezelsSection(), overlayToastSection(), codeViewsSection()};
}

QWidget *makeWindow(const QList<Section> &list)
{
    // The window has no parent, so the caller owns it; the titles and section widgets are its
    // children and go with it.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    for (const Section &section : list) {
        auto *title = new QLabel(section.title);
        QFont font = title->font();
        font.setBold(true);
        // The size is scaled from the label's own font, so titles follow the application font: 10
        // points become 12.
        font.setPointSizeF(font.pointSizeF() * 1.2);
        title->setFont(font);
        layout->addWidget(title);
        layout->addWidget(section.make());
    }
    layout->addStretch(1);
    content->setWindowTitle(QStringLiteral("Varnolt gallery"));
    return content;
}

QStringList sampleTexts()
{
    return {QStringLiteral("Localize every key — Übersetzung, café, naïve"),
            QStringLiteral("本地化每一个键 · 翻訳 · 한국어 번역"),
            QStringLiteral("Done 🎉 Warning ⚠️ Earth 🌍 👍🏽")};
}

QStringList textsWithMissingGlyphs(const QStringList &texts, const QFont &font)
{
    QStringList missing;
    for (const QString &text : texts) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        // createLine() returns an invalid line once the text is used up. The lines are not
        // positioned, as only their glyphs matter here.
        while (layout.createLine().isValid()) {
        }
        layout.endLayout();
        bool complete = true;
        // Font fallback can split a text into several runs, so each run is checked, and a text is
        // still reported only once.
        for (const QGlyphRun &run : layout.glyphRuns()) {
            if (run.glyphIndexes().contains(0))
                complete = false;
        }
        if (!complete)
            missing.append(text);
    }
    return missing;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xec, 0xec, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    palette.setColor(QPalette::Text, QColor(0xec, 0xec, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xec, 0xec, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x7c, 0xf6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8b, 0x8b, 0x94));
    // setColor() without a group sets the colour for all groups, so the disabled greys must come
    // after the general colours or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x77, 0x77, 0x7d));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x77, 0x77, 0x7d));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x7d));
    return palette;
}

QWidget *lightAndDark(const std::function<QWidget *()> &make)
{
    auto *pair = new QWidget;
    auto *layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    for (bool dark : {false, true}) {
        auto *panel = new QWidget;
        // A plain child widget does not paint its palette's background by default; without this
        // the dark panel would keep the parent's background.
        panel->setAutoFillBackground(true);
        if (dark)
            panel->setPalette(darkPalette());
        auto *inner = new QVBoxLayout(panel);
        inner->setContentsMargins(12, 12, 12, 12);
        // make() runs once per panel and must return a new widget each time: the same one twice
        // would just move to the second panel. The widget takes on the panel's palette here, after
        // make() has returned.
        inner->addWidget(make());
        layout->addWidget(panel);
    }
    return pair;
}

} // namespace varnolt::gallery
