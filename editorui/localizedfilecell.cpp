/*
 * Shows one file group as a list row and opens its file in an outside application. The owner sets
 * fileGroup and sourceLanguageCode, then calls configure, which fills the labels and lets
 * fitLabels divide the width; later resizes run fitLabels again. A click on the button goes
 * through pathAction to the static open, which asks the launcher held in launcherSlot and falls
 * back to the file manager. That launcher is shared by all cells of the process.
 */
#include "editorui/localizedfilecell.h"

#include "core/language.h"
#include "platform/desktop/desktopentry.h"
#include "platform/desktop/revealinfilemanager.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"
#include "uikit/smallviews.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

namespace varnolt {

// Types without a case of their own go to Xcode, so a newly added FileType lands there until it
// gets a case.
OpenApplication openApplication(FileType type)
{
    switch (type) {
    case FileType::xml:
        return OpenApplication::androidStudio;
    case FileType::json:
        return OpenApplication::vsCode;
    case FileType::unknown:
        return OpenApplication::finder;
    default:
        return OpenApplication::xcode;
    }
}

QString displayName(OpenApplication application)
{
    switch (application) {
    case OpenApplication::xcode:
        return QStringLiteral("Xcode");
    case OpenApplication::androidStudio:
        return QStringLiteral("Android Studio");
    case OpenApplication::vsCode:
        return QStringLiteral("VS Code");
    case OpenApplication::finder:
        return QStringLiteral("Finder");
    }
    return {};
}

namespace {

// The names are listed in order of preference within one folder. Xcode and Finder give an empty
// list, so desktopEntryCommand finds nothing for them and the caller falls back.
QStringList desktopEntryNames(OpenApplication application)
{
    switch (application) {
    case OpenApplication::androidStudio:
        return {QStringLiteral("android-studio.desktop"), QStringLiteral("jetbrains-studio.desktop"),
                QStringLiteral("com.google.AndroidStudio.desktop")};
    case OpenApplication::vsCode:
        return {QStringLiteral("code.desktop"), QStringLiteral("com.visualstudio.code.desktop"),
                QStringLiteral("code-oss.desktop"), QStringLiteral("codium.desktop")};
    case OpenApplication::xcode:
    case OpenApplication::finder:
        break;
    }
    return {};
}

// Returns a reference to the one static slot, so that setLauncher can replace its content. The
// default launcher is made on first use.
std::shared_ptr<ApplicationLauncher> &launcherSlot()
{
    static std::shared_ptr<ApplicationLauncher> launcher = std::make_shared<DesktopApplicationLauncher>();
    return launcher;
}

} // namespace

// Folder order outranks name order: if the first folder holds only codium.desktop and the second
// holds code.desktop, the codium entry wins. The result is never an empty list, and
// DesktopApplicationLauncher::open relies on that when it takes the first element.
std::optional<QStringList> desktopEntryCommand(OpenApplication application, const QString &file,
                                               const QStringList &dataFolders)
{
    for (const QString &folder : dataFolders) {
        for (const QString &name : desktopEntryNames(application)) {
            // A missing entry and an entry without a command both become an empty string here, so
            // the search simply goes on to the next name.
            const QString exec = desktopEntryValue(QDir(folder).filePath(QStringLiteral("applications/") + name),
                                                   QStringLiteral("Exec"))
                                     .value_or(QString());
            if (exec.isEmpty())
                continue;
            // Field codes are replaced by the one file; the command is an argument list, so the
            // file's name is never read by a shell.
            QStringList command;
            bool placed = false;
            // The line is split before the file is put in, so a path with spaces stays one
            // argument. For example, "code --new-window %F" with /a/my file.json becomes the three
            // arguments code, --new-window and /a/my file.json.
            for (const QString &argument : QProcess::splitCommand(exec)) {
                if (argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U") {
                    command.append(file);
                    placed = true;
                } else if (argument.size() == 2 && argument.startsWith(u'%')) {
                    continue; // %i, %c, %k and the deprecated codes
                } else {
                    command.append(argument);
                }
            }
            if (command.isEmpty())
                continue;
            // An entry without a file code would start the application with no file, so the path
            // is added as the last argument.
            if (!placed)
                command.append(file);
            return command;
        }
    }
    return std::nullopt;
}

bool DesktopApplicationLauncher::open(OpenApplication application, const QString &file)
{
    const std::optional<QStringList> command =
        desktopEntryCommand(application, file, QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
    if (!command)
        return false;
    // The program runs detached and outlives this process. True means that it was started, not
    // that it managed to open the file.
    return QProcess::startDetached(command->first(), command->mid(1));
}

LocalizedFileCell::LocalizedFileCell(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 6, 4);
    layout->setSpacing(6);
    m_iconImageView = new QLabel(this);
    m_iconImageView->setFixedSize(16, 16);
    m_labelName = new ElidingLabel(this);
    m_labelName->setObjectName(QStringLiteral("labelName"));
    // With the width hint ignored, a long name cannot force the row wider; the label takes the
    // space the stretch factor gives it.
    m_labelName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_tagLabel = new ElidingLabel(this);
    m_tagLabel->setObjectName(QStringLiteral("tagLabel"));
    m_tagLabel->setContentsMargins(4, 0, 4, 0);
    m_tagLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_tagLabel->setStyleSheet(QStringLiteral("QLabel { border-radius: 3px; background: palette(midlight); }"));
    m_labelCount = new QLabel(this);
    m_labelCount->setTextFormat(Qt::PlainText);
    m_pathButton = new QPushButton(this);
    m_pathButton->setFlat(true);
    m_pathButton->setFixedSize(20, 20);
    m_pathButton->setIcon(templateIcon(imageAsset(u"icon-circle-arrow-right")));
    layout->addWidget(m_iconImageView);
    layout->addWidget(m_labelName, 1);
    layout->addWidget(m_tagLabel);
    layout->addWidget(m_labelCount);
    layout->addWidget(m_pathButton);
    connect(m_pathButton, &QPushButton::clicked, this, &LocalizedFileCell::pathAction);
}

// Setting fileGroup or sourceLanguageCode does not refresh the row, so this has to be called after
// either changes. With no group the row keeps what it shows.
void LocalizedFileCell::configure()
{
    if (!fileGroup)
        return;
    static const QHash<FileType, QString> icons = {
        {FileType::strings, QStringLiteral("icon-file-strings")},
        {FileType::xcstrings, QStringLiteral("icon-file-strings")},
        {FileType::plist, QStringLiteral("icon-table-cell-solid")},
        {FileType::json, QStringLiteral("icon-braces-solid")},
        {FileType::intentdefinition, QStringLiteral("icon-siri")},
    };
    const QString asset = icons.value(fileGroup->fileType(), QStringLiteral("icon-drawing-solid"));
    m_iconImageView->setPixmap(templateIcon(imageAsset(QStringView(asset))).pixmap(QSize(16, 16), devicePixelRatioF()));
    m_labelName->setFullText(fileGroup->name);
    m_labelCount->setText(progressText());
    m_tagLabel->setFullText(fileGroup->parentName);
    m_tagLabel->setVisible(fileGroup->isAutoLoaded && !fileGroup->parentName.isEmpty());
    m_pathButton->setToolTip(UIText::format(u"open_in_app", displayName(openApplication(fileGroup->fileType()))));
    const FilePtr file = shownFile();
    setToolTip(file ? QDir::toNativeSeparators(file->path) : fileGroup->name);
    // This comes last because fitLabels measures the texts and the tag's visibility set above.
    fitLabels();
}

FilePtr LocalizedFileCell::shownFile() const
{
    if (!fileGroup)
        return nullptr;
    FilePtr file;
    // An unrecognised language code, or a group with no file in that language, falls through to
    // the first file. The result is null only if there is no group or no file to return.
    if (const std::optional<Language> source = Language::fromCode(sourceLanguageCode))
        file = fileGroup->file(*source);
    if (!file && !fileGroup->files.isEmpty())
        file = fileGroup->files.first();
    return file;
}

void LocalizedFileCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitLabels();
}

void LocalizedFileCell::fitLabels()
{
    // isVisibleTo is already true before the row itself is on screen, so a configure call made
    // before the first show still fits the labels.
    if (!m_tagLabel->isVisibleTo(this)) {
        return;
    }
    // The room the name and the tag share; the name keeps most of it, and the tag shrinks (to
    // nothing when only a few letters of it would fit) before the name is cut.
    auto *box = static_cast<QHBoxLayout *>(layout());
    const QMargins margins = box->contentsMargins();
    // Four gaps lie between the five widgets. A row 300 wide with a count label of 30 leaves 300 -
    // 8 - 6 - 24 - 16 - 30 - 20 = 196.
    int room = width() - margins.left() - margins.right() - 4 * box->spacing() - m_iconImageView->width()
               - m_labelCount->sizeHint().width() - m_pathButton->width();
    const int nameWidth = m_labelName->fullWidth();
    const int tagWidth = m_tagLabel->fullWidth();
    int tag = tagWidth;
    // When both do not fit, the tag gets what the name leaves, but no less than two fifths of the
    // room, and never more than its full width. With room 200, name 150 and tag 100, that is
    // min(100, max(50, 80)) = 80, which leaves 120 for the name.
    if (nameWidth + tagWidth > room)
        tag = std::min(tagWidth, std::max(room - nameWidth, room * 2 / 5));
    if (tag < m_tagLabel->minimumSizeHint().width())
        tag = 0;
    // Setting a fixed width starts another layout pass, so it is done only on a change. The
    // maximum is compared too, because the label can have the right width by chance without being
    // fixed to it.
    if (m_tagLabel->width() != tag || m_tagLabel->maximumWidth() != tag)
        m_tagLabel->setFixedWidth(tag);
}

QString LocalizedFileCell::progressText() const
{
    if (!fileGroup || fileGroup->status == LocalizableStatus::unloaded)
        return QStringLiteral(" ");
    const qsizetype total = fileGroup->valueSets.size();
    const qsizetype languages = fileGroup->languages().size();
    qsizetype incomplete = 0;
    // A row is complete when it has at least as many non-empty values as the group has languages.
    // With two languages and three rows, one of which has a single value filled, the text is
    // "2/3"; a loaded group without rows gives "0/0".
    for (const FileValueSetPtr &row : fileGroup->valueSets) {
        qsizetype filled = 0;
        for (const FileLineValuePtr &value : row->values)
            if (!value->value.isEmpty())
                ++filled;
        if (filled < languages)
            ++incomplete;
    }
    return QString::number(total - incomplete) + u'/' + QString::number(total);
}

void LocalizedFileCell::pathAction()
{
    if (!fileGroup)
        return;
    // Without a recognised source language the button does nothing. The first-file fallback of
    // shownFile therefore counts here only when the language is valid but the group has no file
    // for it.
    if (!Language::fromCode(sourceLanguageCode))
        return;
    const FilePtr file = shownFile();
    if (!file)
        return;
    open(file->path, openApplication(fileGroup->fileType()));
}

void LocalizedFileCell::open(const QString &file, OpenApplication application)
{
    // Finder skips the launcher. Xcode does ask it, gets false from the desktop launcher, and so
    // ends in the file manager as well.
    if (application != OpenApplication::finder && launcherSlot()->open(application, file))
        return;
    revealInFileManager(file);
}

void LocalizedFileCell::setLauncher(std::shared_ptr<ApplicationLauncher> launcher)
{
    // Null is replaced by a new desktop launcher, so the slot is never empty and open can use it
    // without a check.
    launcherSlot() = launcher ? std::move(launcher) : std::make_shared<DesktopApplicationLauncher>();
}

} // namespace varnolt
