/*
 * Runs a file or folder chooser that refuses a choice outside its configuration and stays open.
 * OpenPanel creates the dialog and returns at once; confirming takes the path typed or selected,
 * reduces it to a choice of the configured kind, tests it against the limit folder and stores it
 * before the dialog closes. The finished handler then passes that path on as a URL and may save it
 * in the settings. The shared OpenPanel keeps the latest configuration, which validate() reads,
 * and a weak pointer to the latest dialog.
 */
#include "uikit/openpanel.h"

#include "core/usersettings.h"
#include "text/uitext.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>

namespace varnolt {
namespace {

const QString kXcodeSuffix = QStringLiteral(".xcodeproj");
const QString kProjectFile = QStringLiteral("project.pbxproj");

// Resolves a relative path against the current directory, then drops ".." and surplus slashes:
// "/a/b/../c/" becomes "/a/c".
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The program's main window: the active one when it is a main window, else the first one shown.
QWidget *mainWindow()
{
    if (auto *active = qobject_cast<QMainWindow *>(QApplication::activeWindow()))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (qobject_cast<QMainWindow *>(window) && window->isVisible())
            return window;
    return nullptr;
}

// One Xcode type in the list switches the whole panel to project mode, in which candidate()
// ignores the other allowed types.
bool choosesXcodeProjects(const OpenPanelConfiguation &configuration)
{
    return configuration.allowedContentTypes.contains(UTI(UTI::xcodeProject));
}

QStringList panelNameFilters(const OpenPanelConfiguation &configuration)
{
    if (choosesXcodeProjects(configuration))
        return {QStringLiteral("*") + kXcodeSuffix, kProjectFile};
    QStringList patterns;
    for (const UTI &type : configuration.allowedContentTypes)
        for (const QString &suffix : type.filenameExtensions())
            patterns.append(QStringLiteral("*.") + suffix);
    return patterns;
}

// An empty list allows any file. Otherwise one type of the file's last extension ("gz" for
// "a.tar.gz") must conform to one allowed type.
bool conformsToAllowed(const QString &path, const OpenPanelConfiguation &configuration)
{
    if (configuration.allowedContentTypes.isEmpty())
        return true;
    const QString suffix = QFileInfo(path).suffix();
    for (const UTI &type : UTI::allIdentifiers(UTI::TagClass::filenameExtension, suffix))
        for (const UTI &allowed : configuration.allowedContentTypes)
            if (type.conforms(allowed))
                return true;
    return false;
}

} // namespace

const OpenPanelConfiguation &OpenPanelConfiguation::folder()
{
    // Built at the first call and shared from then on, so the title is looked up once. The preset
    // is const: a limit or start folder goes into a copy.
    static const OpenPanelConfiguation preset = [] {
        OpenPanelConfiguation c;
        c.title = UIText::text(u"message_select_folder");
        c.allowedContentTypes = {UTI(UTI::folder)};
        c.canChooseDirectories = true;
        c.canCreateDirectories = true;
        c.bookMark = true;
        return c;
    }();
    return preset;
}

const OpenPanelConfiguation &OpenPanelConfiguation::yamlFile()
{
    static const OpenPanelConfiguation preset = [] {
        OpenPanelConfiguation c;
        c.title = UIText::text(u"message_select_yaml_file");
        c.allowedContentTypes = {UTI(UTI::yaml)};
        c.canChooseFiles = true;
        c.bookMark = true;
        return c;
    }();
    return preset;
}

const OpenPanelConfiguation &OpenPanelConfiguation::xcodeProject()
{
    static const OpenPanelConfiguation preset = [] {
        OpenPanelConfiguation c;
        c.title = UIText::text(u"messagexcodeproj_file");
        c.allowedContentTypes = {UTI(UTI::xcodeProject)};
        c.canChooseFiles = true;
        c.bookMark = true;
        return c;
    }();
    return preset;
}

bool isInsideLimit(const QString &path, const QString &limit)
{
    const QString chosen = QDir::cleanPath(path);
    const QString folder = QDir::cleanPath(limit);
    if (chosen == folder)
        return true;
    // The closing slash makes whole folder names match: "/a/b" does not contain "/a/bc". The root
    // "/" already ends in one and gets no second.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return chosen.startsWith(prefix);
}

QString bookmarkKey(const QUrl &url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    // "%" goes first, or it would encode the "%" of the later replacements again. A space in the
    // URL, already "%20", ends up as "%2520".
    text.replace(u'%', QStringLiteral("%25"));
    text.replace(u'/', QStringLiteral("%2F"));
    text.replace(u'\\', QStringLiteral("%5C"));
    return QStringLiteral("bd_") + text;
}

OpenPanelDialog::OpenPanelDialog(const OpenPanelConfiguation &configuration, QWidget *parent)
    : QFileDialog(parent), m_configuration(configuration)
{
    // Set ahead of the other properties, as Qt asks for this option; selection() also relies on
    // the widgets of Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowTitle(configuration.title);
    setOption(QFileDialog::ReadOnly, !configuration.canCreateDirectories);
    setSizeGripEnabled(true);
    if (configuration.canChooseFiles) {
        setFileMode(configuration.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // Qt takes the patterns from the parentheses, as in "Title (*.xcodeproj project.pbxproj)".
        if (const QStringList filters = panelNameFilters(configuration); !filters.isEmpty())
            setNameFilter(configuration.title + QStringLiteral(" (") + filters.join(u' ') + u')');
    } else {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, true);
    }
    if (configuration.initURL)
        setDirectory(configuration.initURL->toLocalFile());
}

// Null means that accept() must not take the path. Other results are absolute and cleaned, ready
// for the limit test.
std::optional<QString> OpenPanelDialog::candidate(const QString &selected) const
{
    const QFileInfo info(selected);
    if (!info.exists())
        return std::nullopt;
    if (choosesXcodeProjects(m_configuration)) {
        // A project is a folder the user would otherwise walk into; its project file stands for it.
        if (info.isDir() && info.fileName().endsWith(kXcodeSuffix))
            return cleanAbsolute(selected);
        // "/p/App.xcodeproj/project.pbxproj" yields "/p/App.xcodeproj".
        if (info.isFile() && info.fileName() == kProjectFile && info.dir().dirName().endsWith(kXcodeSuffix))
            return cleanAbsolute(info.absolutePath());
        return std::nullopt;
    }
    if (info.isDir())
        return m_configuration.canChooseDirectories ? std::optional(cleanAbsolute(selected)) : std::nullopt;
    if (m_configuration.canChooseFiles && conformsToAllowed(selected, m_configuration))
        return cleanAbsolute(selected);
    return std::nullopt;
}

QString OpenPanelDialog::selection() const
{
    // The name field holds what the user typed or picked in the list. The list's own selection can
    // keep folders the completer passed through while a path was typed, so a typed name comes
    // first; a quoted list is the dialog's own rendering of the list's selection.
    const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // The field's name is Qt's own; if no such child is found, the text stays empty and the list's
    // selection decides.
    QString typed = edit ? edit->text().trimmed() : QString();
    if (typed.isEmpty() || typed.startsWith(u'"'))
        return selectedFiles().value(0);
    // mid(1) drops the "~" and keeps the slash, so "~/a" becomes the home path plus "/a". A form
    // such as "~name" is treated as a relative name.
    if (typed == u"~" || typed.startsWith(QStringLiteral("~/")))
        typed = QDir::homePath() + typed.mid(1);
    return QDir::isAbsolutePath(typed) ? typed : directory().filePath(typed);
}

void OpenPanelDialog::accept()
{
    const QString selected = selection();
    const std::optional<QString> path = candidate(selected);
    if (!path) {
        // Not a choice of this panel's kind: a folder is entered and a missing name reported by
        // the dialog itself; a file of another kind is simply not taken.
        const QFileInfo info(selected);
        if (!info.exists() || info.isDir())
            QFileDialog::accept();
        return;
    }
    if (m_configuration.limitURL && !isInsideLimit(*path, m_configuration.limitURL->toLocalFile())) {
        refuse();
        return;
    }
    // Stored before the dialog finishes, because the finished handler reads it. QDialog::accept()
    // is called directly, since the file dialog's own accept() would apply its checks to the raw
    // selection.
    m_chosen = path;
    QDialog::accept();
}

// Runs in place of accepting, so the panel stays open beneath the box. A new refusal closes the
// earlier box, and the weak pointer turns null once a box has deleted itself.
void OpenPanelDialog::refuse()
{
    if (m_refusal)
        m_refusal->close();
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                UIText::text(u"message_must_be_a_subfolder_of_the_project"), QMessageBox::Ok, this);
    box->setInformativeText(UIText::text(u"message_subfolder_suggestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_refusal = box;
    box->open();
}

OpenPanel &OpenPanel::shared()
{
    static OpenPanel panel;
    return panel;
}

void OpenPanel::run(const OpenPanelConfiguation &configuration, std::function<void(const QUrl &)> completion,
                    QWidget *parent)
{
    m_configuation = configuration;
    auto *dialog = new OpenPanelDialog(configuration, parent ? parent : mainWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_panel = dialog;
    // The dialog is the connection's context, so the handler goes away with it. It holds the
    // completion and its own copy of the flag because run() returns before the user decides.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, bookMark = configuration.bookMark, completion = std::move(completion)](int result) {
                         // Cancelling ends here, and so does an accept that stored no path.
                         if (result != QDialog::Accepted || !dialog->chosenPath())
                             return;
                         const QUrl url = QUrl::fromLocalFile(*dialog->chosenPath());
                         if (completion)
                             completion(url);
                         if (bookMark) {
                             // No sandbox here: the path itself is what a later run would need.
                             const std::unique_ptr<QSettings> settings = makeUserDefaults();
                             settings->setValue(bookmarkKey(url), url.toLocalFile());
                             settings->sync();
                         }
                     });
    // Window-modal on its parent; without a main window the panel stands on its own.
    dialog->open();
}

// Before the first run, or without a limit, any URL passes; otherwise this is the limit test of
// accept(), without its check of the kind.
bool OpenPanel::validate(const QUrl &url) const
{
    if (!m_configuation || !m_configuation->limitURL)
        return true;
    return isInsideLimit(url.toLocalFile(), m_configuation->limitURL->toLocalFile());
}

} // namespace varnolt
