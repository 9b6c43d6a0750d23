// varnolt-gallery: shows every element of the UI kit, one section each, for reviews and
// screenshots. `--show ELEMENT` shows one section alone, `--grab FILE` saves a screenshot instead
// of opening a window (and fails when a sample text has a glyph no installed font has).
#include "gallery.h"
#include "uikit/alert.h"
#include "uikit/openpanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <map>

using namespace varnolt;
using namespace varnolt::gallery;

// The modes are tried in a fixed order: alert, panel, list, then the gallery itself as a
// screenshot or a window. An unknown name returns 2; a screenshot that cannot be saved or a
// missing glyph returns 1.
int main(int argc, char **argv)
{
    // Widgets, fonts and pixmaps all need the application object, so it comes first.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnolt-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the elements of Varnolt's UI kit."));
    parser.addHelpOption();
    const QCommandLineOption show(QStringLiteral("show"), QStringLiteral("Shows only ELEMENT."), QStringLiteral("ELEMENT"));
    const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("Saves a screenshot to FILE and quits."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("Lists the elements."));
    parser.addOptions({show, grab, list});
    // process() ends the program by itself for --help and for options it does not know.
    parser.process(app);

    // An alert is modal: `--show alert:<preset>` runs one and prints the button chosen.
    if (parser.isSet(show) && parser.value(show).startsWith(QLatin1String("alert:"))) {
        // Cuts off the six characters of the prefix: "alert:delete" leaves "delete".
        const QString preset = parser.value(show).mid(6);
        const std::map<QString, AlertField> presets = {{QStringLiteral("delete"), AlertField::delete_()},
                                                    {QStringLiteral("keyToSourceLang"), AlertField::keyToSourceLang()},
                                                    {QStringLiteral("clearColumn"), AlertField::clearColumn()}};
        const auto found = presets.find(preset);
        if (found == presets.end()) {
            std::fprintf(stderr, "no alert named %s (alerts: delete, keyToSourceLang, clearColumn)\n", qPrintable(preset));
            return 2;
        }
        Alert::show(found->second, [](AlertButton button) {
            // Indexed by the button's integer value, so the order must match AlertButton: 0 prints
            // "delete" and 3 prints "gotIt". A new button value needs a name here too.
            static const char *const names[] = {"delete", "cancel", "ok", "gotIt"};
            std::printf("chosen: %s\n", names[int(button)]);
        });
        return 0;
    }

    // An open panel is modal too: `--show panel:<preset>` runs one and prints the path chosen.
    if (parser.isSet(show) && parser.value(show).startsWith(QLatin1String("panel:"))) {
        const QString preset = parser.value(show).mid(6);
        // The map holds only addresses, so the configurations must outlive the run of the panel.
        const std::map<QString, const OpenPanelConfiguation *> presets = {
            {QStringLiteral("folder"), &OpenPanelConfiguation::folder()},
            {QStringLiteral("yaml"), &OpenPanelConfiguation::yamlFile()},
            {QStringLiteral("xcode"), &OpenPanelConfiguation::xcodeProject()}};
        const auto found = presets.find(preset);
        if (found == presets.end()) {
            std::fprintf(stderr, "no panel named %s (panels: folder, yaml, xcode)\n", qPrintable(preset));
            return 2;
        }
        OpenPanel::shared().run(*found->second, [](const QUrl &url) {
            std::printf("chosen: %s\n", qPrintable(url.toLocalFile()));
            // Standard output is buffered when it goes to a pipe or file; flushing hands the path
            // over at once.
            std::fflush(stdout);
        });
        // finished is emitted for a cancelled dialog as well as an accepted one, so either way the
        // event loop below ends.
        QObject::connect(OpenPanel::shared().panel(), &QDialog::finished, &app, &QApplication::quit);
        return app.exec();
    }

    QList<Section> chosen = sections();
    if (parser.isSet(list)) {
        // One section per line with a tab between name and title. This comes before the --show
        // filter, so the list is complete even when both options are given.
        for (const Section &section : chosen)
            std::printf("%s\t%s\n", qPrintable(section.name), qPrintable(section.title));
        return 0;
    }
    if (parser.isSet(show)) {
        const QString name = parser.value(show);
        // Names must match exactly, case included; an unknown one leaves the list empty.
        chosen.removeIf([&](const Section &section) { return section.name != name; });
        if (chosen.isEmpty()) {
            QStringList names;
            // Asks for the sections again, because the filter has just emptied the chosen list.
            for (const Section &section : sections())
                names.append(section.name);
            std::fprintf(stderr, "no element named %s (elements: %s)\n", qPrintable(name), qPrintable(names.join(u", ")));
            return 2;
        }
    }

    QWidget *window = makeWindow(chosen);
    if (!parser.isSet(grab)) {
        window->show();
        return app.exec();
    }

    // Missing glyphs are reported now but do not stop the screenshot, so the picture is there to
    // look at; the exit code reflects them at the end.
    const QStringList missing = textsWithMissingGlyphs(sampleTexts(), window->font());
    for (const QString &text : missing)
        std::fprintf(stderr, "missing glyph in: %s\n", qPrintable(text));
    window->show();
    // Handles the pending show and layout events without entering the main loop, so that the grab
    // sees the window laid out.
    QApplication::processEvents();
    const QPixmap pixmap = window->grab();
    const QString file = parser.value(grab);
    // save() does not create folders, so the target's folder is made first. The image format
    // follows from the file's suffix, and an unsupported one makes the save fail.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!pixmap.save(file)) {
        std::fprintf(stderr, "could not save %s\n", qPrintable(file));
        return 1;
    }
    // The size is in device pixels: a window 400 wide on a screen with ratio 2 prints 800.
    std::printf("saved %s %dx%d\n", qPrintable(file), pixmap.width(), pixmap.height());
    // The parentless window is deleted while the application object still exists, as Qt requires
    // for widgets.
    delete window;
    return missing.isEmpty() ? 0 : 1;
}
