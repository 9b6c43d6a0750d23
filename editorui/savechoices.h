#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QMessageBox;
class QWidget;

namespace varnolt {

/// The questions a save asks when the disk changed under it. Each box has two choices, the
/// first (named "keepMine" or "writeAgain") the default, the second "takeFile" or "dropEdits";
/// it cannot be closed without one, so nothing is lost without the user choosing it.
namespace savechoices {

/// Entries of the file at `path` were changed by another program while they were edited here.
std::unique_ptr<QMessageBox> conflictBox(const QString &path, const QStringList &keys, QWidget *parent = nullptr);
/// The file at `path` was deleted by another program while edits of it waited.
std::unique_ptr<QMessageBox> deletedBox(const QString &path, QWidget *parent = nullptr);
/// The same questions at quit, for several files at once.
std::unique_ptr<QMessageBox> quitConflictBox(const QStringList &paths, QWidget *parent = nullptr);
std::unique_ptr<QMessageBox> quitDeletedBox(const QStringList &paths, QWidget *parent = nullptr);

} // namespace savechoices

} // namespace varnolt
