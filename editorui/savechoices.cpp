/*
 * Builds the warning boxes that ask the user what becomes of edits when their file was changed or
 * deleted on disk. The four functions at the end pick the texts, the object names and the path
 * form; makeBox does the construction they share. Nothing is shown here: each box is handed over
 * as a unique_ptr, and the caller opens it and acts on the button clicked.
 */
#include "editorui/savechoices.h"

#include "platform/fs/files.h"
#include "text/uitext.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>

namespace varnolt::savechoices {

namespace {

// The folder and the file: enough to tell the languages' files apart.
QString shownPath(const QString &path)
{
    // Only the last two components are kept: a path ending in app/de/main.json is shown as
    // de/main.json, with the platform's separators. A path of fewer than two components is shown
    // whole.
    const QStringList parts = fs::components(path);
    if (parts.size() >= 2)
        return QDir::toNativeSeparators(parts[parts.size() - 2] + u'/' + parts.last());
    return QDir::toNativeSeparators(path);
}

std::unique_ptr<QMessageBox> makeBox(const QString &name, const QString &text, const QString &detail,
                                     const QString &first, const QString &firstName, const QString &second,
                                     const QString &secondName, QWidget *parent)
{
    // NoButton keeps the standard buttons out, so the two added below are the only ones. A given
    // parent owns the box too, so the unique_ptr has to be released or destroyed before that
    // parent goes.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Varnolt"), text,
                                             QMessageBox::NoButton, parent);
    box->setObjectName(name);
    box->setInformativeText(detail);
    // Both are actions: with no escape button the box cannot be closed without a choice.
    QPushButton *one = box->addButton(first, QMessageBox::ActionRole);
    one->setObjectName(firstName);
    // Added second on purpose: SaveQuestions takes buttons().value(0) as the first choice, and
    // buttons of one role keep the order in which they were added.
    QPushButton *two = box->addButton(second, QMessageBox::ActionRole);
    two->setObjectName(secondName);
    box->setDefaultButton(one);
    return box;
}

QString pathList(const QStringList &paths)
{
    // One path per line in the given order, with no limit on their number.
    QStringList shown;
    for (const QString &path : paths)
        shown.append(shownPath(path));
    return shown.join(u'\n');
}

} // namespace

std::unique_ptr<QMessageBox> conflictBox(const QString &path, const QStringList &keys, QWidget *parent)
{
    auto box = makeBox(QStringLiteral("saveConflictAlert"), UIText::format(u"save_conflict", shownPath(path)),
                       UIText::text(u"save_conflict_detail"), UIText::text(u"save_conflict_keep_mine"),
                       QStringLiteral("keepMine"), UIText::text(u"save_conflict_take_file"),
                       QStringLiteral("takeFile"), parent);
    // The entries by key, a screenful at most.
    constexpr qsizetype kShownKeys = 12;
    // With 15 keys the first 12 are listed and a "…" line follows; with exactly 12 there is no
    // such line.
    QStringList shown = keys.mid(0, kShownKeys);
    if (keys.size() > kShownKeys)
        shown.append(QStringLiteral("…"));
    // Replaces the detail makeBox has set, so that the keys stand above it.
    box->setInformativeText(shown.join(u'\n') + QStringLiteral("\n\n") + UIText::text(u"save_conflict_detail"));
    return box;
}

std::unique_ptr<QMessageBox> deletedBox(const QString &path, QWidget *parent)
{
    return makeBox(QStringLiteral("deletedFileAlert"), UIText::format(u"file_deleted_outside", shownPath(path)),
                   UIText::text(u"file_deleted_detail"), UIText::text(u"file_deleted_write_again"),
                   QStringLiteral("writeAgain"), UIText::text(u"file_deleted_drop_edits"),
                   QStringLiteral("dropEdits"), parent);
}

std::unique_ptr<QMessageBox> quitConflictBox(const QStringList &paths, QWidget *parent)
{
    // One answer stands for all the listed files, so the box names the files and leaves out their
    // keys.
    return makeBox(QStringLiteral("quitConflictAlert"), UIText::format(u"quit_save_conflicts", pathList(paths)),
                   UIText::text(u"save_conflict_detail"), UIText::text(u"save_conflict_keep_mine"),
                   QStringLiteral("keepMine"), UIText::text(u"save_conflict_take_file"),
                   QStringLiteral("takeFile"), parent);
}

std::unique_ptr<QMessageBox> quitDeletedBox(const QStringList &paths, QWidget *parent)
{
    return makeBox(QStringLiteral("quitDeletedAlert"), UIText::format(u"quit_deleted_files", pathList(paths)),
                   UIText::text(u"file_deleted_detail"), UIText::text(u"file_deleted_write_again"),
                   QStringLiteral("writeAgain"), UIText::text(u"file_deleted_drop_edits"),
                   QStringLiteral("dropEdits"), parent);
}

} // namespace varnolt::savechoices
