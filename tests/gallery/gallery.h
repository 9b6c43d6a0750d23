#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace varnolt::gallery {

/// One kit element of the gallery: `name` selects it on the command line (`--show assets`).
struct Section {
    QString name;
    QString title;
    std::function<QWidget *()> make;
};

/// Every section, in display order: the one list a new kit element is added to. Each section
/// lives in a file of its own (section_<name>.cpp).
QList<Section> sections();

Section assetsSection();
Section colorsSection();
Section appearanceSection();
Section textSection();
Section smallViewsSection();
Section formsSection();
Section pathsSection();
Section bezelsSection();
Section overlayToastSection();
Section codeViewsSection();

/// A window showing `sections` one below the other, each under its title.
QWidget *makeWindow(const QList<Section> &sections);

/// Sample texts in Latin, CJK and emoji that every window must be able to show.
QStringList sampleTexts();
/// The texts of `texts` that lay out with a missing glyph (glyph index 0) in `font`.
QStringList textsWithMissingGlyphs(const QStringList &texts, const QFont &font);

/// Two copies of `make()` side by side, the second under a dark palette.
QWidget *lightAndDark(const std::function<QWidget *()> &make);
/// A dark palette like a desktop's dark appearance.
QPalette darkPalette();

} // namespace varnolt::gallery
