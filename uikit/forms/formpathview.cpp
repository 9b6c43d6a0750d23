/*
 * Holds a row for one path, a deletable wrapper around it and a list of such wrappers. A chosen
 * folder goes from the panel through displayPath into `path`, then to the labels and the onFolder
 * callback; the go button makes the opposite trip, resolving `path` before revealing it. Since
 * `path` may be relative, it has meaning only together with the row's field. Code that assigns
 * `path` directly must call updatePathState afterwards. The list merges choosing, deleting and
 * adding into one onChange callback.
 */
#include "uikit/forms/formpathview.h"

#include "platform/desktop/revealinfilemanager.h"
#include "text/uitext.h"
#include "uikit/colorasset.h"
#include "uikit/imageassets.h"
#include "uikit/toast/bezeltoastmessage.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace varnolt {
namespace {

// Git fields have a base folder too, but their paths are shown whole.
bool showsRelativePaths(const FormPathField &field)
{
    return field.kind == FormPathField::inputFolder || field.kind == FormPathField::outputFolder;
}

// The base folder of a field that shows paths relative to it, when it is there on disk.
std::optional<QString> existingBase(const FormPathField &field)
{
    if (!showsRelativePaths(field))
        return std::nullopt;
    const std::optional<QUrl> base = baseURL(field);
    if (!base || !QFileInfo::exists(base->toLocalFile()))
        return std::nullopt;
    // Cleaned in the same way as the path it is compared with, so "/a/b/" and "/a/./b" both count
    // as "/a/b".
    return QDir::cleanPath(base->toLocalFile());
}

} // namespace

FormPathView::FormPathView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_pathLabel = outlet<QLabel>(QStringLiteral("pathLabel"));
    m_folderButton = outlet<QPushButton>(QStringLiteral("folderButton"));
    m_goButton = outlet<QPushButton>(QStringLiteral("goButton"));
    m_fillView = outlet<QWidget>(QStringLiteral("fillView"));
    m_rightStackView = outlet<QBoxLayout>(QStringLiteral("rightStackView"));
    m_stackView = outlet<QBoxLayout>(QStringLiteral("stackView"));
    connect(m_folderButton, &QPushButton::clicked, this, &FormPathView::selectFolderAction);
    connect(m_goButton, &QPushButton::clicked, this, &FormPathView::goToPathAction);

    const QColor gray = ColorName::gray350.color(this);
    m_goButton->setIcon(tinted(imageAsset(u"icon-circle-arrow-right"), gray));
    m_folderButton->setIcon(tinted(imageAsset(u"icon-folder-fill"), gray));
    // refreshPathLabel does nothing until a field is set, so the placeholder has to be put here.
    m_pathLabel->setText(QStringLiteral("--"));
    // Must follow the outlets, which it uses. It also runs updatePathState, which hides the go
    // button while the path is empty.
    setVerticalAlignment(Qt::AlignTop);
}

void FormPathView::setField(const FormPathField &field)
{
    m_field = field;
    m_titleLabel->setText(title(field));
    const bool wide = field.kind == FormPathField::localizeFolder || field.kind == FormPathField::xcodeprojFolder ||
                      field.kind == FormPathField::localRootFolderPath;
    m_titleLabel->setFixedWidth(wide ? 120 : 80);
    // The new field may have another base, so the same path can read differently; the buttons
    // depend on the path alone and need no update.
    refreshPathLabel();
}

void FormPathView::setVerticalAlignment(Qt::Alignment alignment)
{
    m_verticalAlignment = alignment;
    // The path label fills the row's height (a long path wraps); its text takes the alignment.
    m_pathLabel->setAlignment(Qt::AlignLeft | alignment);
    m_stackView->setAlignment(m_titleLabel, alignment);
    m_stackView->setAlignment(m_rightStackView, alignment);
    updatePathState();
}

QString FormPathView::displayPath(const QString &path) const
{
    if (!m_field)
        return path;
    const std::optional<QString> base = existingBase(*m_field);
    if (!base)
        return path;
    // Only a leading run of whole components is the base: /a/b/x/a/b/y under /a/b is x/a/b/y, and a
    // path outside the base is shown whole.
    const QString cleaned = QDir::cleanPath(path);
    // The base itself would leave an empty string, which shows as "--". targetPath turns the dot
    // back into the base folder.
    if (cleaned == *base)
        return QStringLiteral(".");
    // The closing slash keeps "/a/bc" from passing as a child of "/a/b". A root base already ends
    // in one, and a second would match nothing.
    const QString prefix = base->endsWith(u'/') ? *base : *base + u'/';
    if (cleaned.startsWith(prefix))
        return cleaned.mid(prefix.size());
    // A path that is already relative, such as "x/y", also comes out here unchanged, so
    // refreshPathLabel can pass the stored path through again.
    return path;
}

void FormPathView::refreshPathLabel()
{
    if (!m_field)
        return;
    const QString shown = displayPath(path);
    m_pathLabel->setText(shown.isEmpty() ? QStringLiteral("--") : shown);
    m_pathLabel->setToolTip(shown);
}

void FormPathView::updatePathState()
{
    const bool empty = path.isEmpty();
    m_goButton->setVisible(!empty);
    // Shown only beside an empty path, and not at all in vertically centred rows such as those of
    // LocalizePathView.
    m_fillView->setVisible(empty && m_verticalAlignment != Qt::AlignVCenter);
    refreshPathLabel();
    m_rightStackView->setSpacing(empty ? 0 : 3);
}

void FormPathView::selectFolderAction()
{
    if (!m_field)
        return;
    // The row may be destroyed while the panel is open; the callback then does nothing.
    QPointer<FormPathView> self(this);
    OpenPanelConfiguation configuration = openPanelConfiguation(*m_field);
    // The field's own start folder wins; startFolder only fills the gap.
    if (!configuration.initURL && !startFolder.isEmpty())
        configuration.initURL = QUrl::fromLocalFile(startFolder);
    // Modal on the row's own window, which then stays in front when the panel goes.
    OpenPanel::shared().run(configuration, [self](const QUrl &url) {
        if (!self)
            return;
        // The path and the labels are settled before onFolder runs, so its handler sees the row in
        // its new state. It gets both the full URL and the path as shown.
        self->path = self->displayPath(url.toLocalFile());
        self->updatePathState();
        if (self->onFolder)
            self->onFolder(url, self->path);
    }, window());
}

QString FormPathView::targetPath() const
{
    if (m_field && showsRelativePaths(*m_field))
        if (const std::optional<QUrl> base = baseURL(*m_field))
            return QDir::cleanPath(QDir(base->toLocalFile()).filePath(path));
    return path;
}

void FormPathView::goToPathAction()
{
    if (!m_field)
        return;
    const QString target = targetPath();
    // The folder may have been moved or deleted since it was chosen, so it is looked up at each
    // click.
    if (target.isEmpty() || !QFileInfo::exists(target)) {
        ToastMessage::warning(UIText::text(u"message_folder_not_exist"));
        return;
    }
    revealInFileManager(target);
}

LocalizePathView::LocalizePathView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_folderView = outlet<FormPathView>(QStringLiteral("folderView"));
    m_deleteButton = outlet<QPushButton>(QStringLiteral("deleteButton"));
    connect(m_deleteButton, &QPushButton::clicked, this, &LocalizePathView::deleteAction);
    m_folderView->setField(FormPathField::localizeFolder);
    m_folderView->setVerticalAlignment(Qt::AlignVCenter);
    m_deleteButton->setIcon(templateIcon(imageAsset(u"icon-xmark")));
}

void LocalizePathView::deleteAction()
{
    // Out of the list at once; the widget itself goes when control returns to the event loop.
    hide();
    setParent(nullptr);
    // Deletion is deferred because this runs inside the click signal of the row's own button.
    deleteLater();
    // Called last, when the row is already detached, so a handler that asks the list for its rows
    // no longer finds this one.
    if (onDelete)
        onDelete();
}

LocalizePathsView::LocalizePathsView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_plusButton = outlet<QPushButton>(QStringLiteral("plusButton"));
    m_inputStackView = outlet<QBoxLayout>(QStringLiteral("inputStackView"));
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    connect(m_plusButton, &QPushButton::clicked, this, &LocalizePathsView::plusAction);
    m_plusButton->setIcon(templateIcon(imageAsset(u"plus")));
    m_titleLabel->setText(UIText::text(u"folder"));
    reloadInputs();
}

void LocalizePathsView::reloadInputs()
{
    // pathViews returns a separate list, so detaching rows, which takes them out of the layout,
    // does not disturb the loop.
    for (LocalizePathView *row : pathViews()) {
        row->setParent(nullptr);
        row->deleteLater();
    }
    // Filling the list this way does not call onChange, which is kept for the user's own actions.
    for (const QString &input : std::as_const(inputs))
        addInput(input);
}

void LocalizePathsView::setStartFolder(const QString &folder)
{
    // Remembered for rows added later as well as handed to the present ones.
    m_startFolder = folder;
    for (LocalizePathView *row : pathViews())
        row->folderView()->startFolder = folder;
}

void LocalizePathsView::addInput(const std::optional<QString> &path)
{
    auto *row = new LocalizePathView(this);
    row->folderView()->startFolder = m_startFolder;
    // Without a path the row keeps the blank state its constructor gave it.
    if (path) {
        row->folderView()->path = *path;
        row->folderView()->updatePathState();
    }
    // A deleted row has no parent and waits for the event loop, so it can outlive the list; its
    // callbacks therefore check that the list still exists.
    QPointer<LocalizePathsView> self(this);
    row->folderView()->onFolder = [self, row](const QUrl &url, const QString &chosen) {
        // The row's own handler runs first, then the list's.
        if (row->onFolder)
            row->onFolder(url, chosen);
        if (self && self->onChange)
            self->onChange();
    };
    row->onDelete = [self] {
        if (self && self->onChange)
            self->onChange();
    };
    // Keeps a row from growing taller than its size hint when the list has height to spare.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_inputStackView->addWidget(row);
    row->show();
}

QList<LocalizePathView *> LocalizePathsView::pathViews() const
{
    QList<LocalizePathView *> rows;
    // Spacers have no widget and other widgets fail the cast, so only rows are returned, in layout
    // order.
    for (int i = 0; i < m_inputStackView->count(); ++i)
        if (auto *row = qobject_cast<LocalizePathView *>(m_inputStackView->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

void LocalizePathsView::plusAction()
{
    // The row is added before the callback, so the handler already finds it in pathViews.
    addInput();
    if (onChange)
        onChange();
}

} // namespace varnolt
