#pragma once

#include "core/localizable.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace varnolt {

class ElidingLabel;

/// The application that opens a group's files, by the group's file type.
enum class OpenApplication { xcode, androidStudio, vsCode, finder };

OpenApplication openApplication(FileType type);
/// "Xcode", "Android Studio", "VS Code", "Finder".
QString displayName(OpenApplication application);

/// Starts an application on a file.
class ApplicationLauncher {
public:
    virtual ~ApplicationLauncher() = default;
    /// Opens `file` with `application`; false when it is not installed or could not start.
    virtual bool open(OpenApplication application, const QString &file) = 0;
};

/// The desktop's launcher: Android Studio and VS Code through their desktop entries in the XDG
/// data folders, started with an argument list (never a shell). Xcode and the file manager have
/// no entry here.
class DesktopApplicationLauncher final : public ApplicationLauncher {
public:
    bool open(OpenApplication application, const QString &file) override;
};

/// The command of the first desktop entry of `application` found in `dataFolders` (each holding
/// an "applications" folder), with `file` in place of the entry's file field codes; none when no
/// entry is found.
std::optional<QStringList> desktopEntryCommand(OpenApplication application, const QString &file,
                                               const QStringList &dataFolders);

/// One row of the file-group list: the file type's icon, the group's name, how many of its rows
/// are complete, the parent's name for groups found automatically, and a button that opens the
/// group's file in the application that suits it.
class LocalizedFileCell : public QWidget {
    Q_OBJECT

public:
    explicit LocalizedFileCell(QWidget *parent = nullptr);

    QLabel *iconImageView() const { return m_iconImageView; }
    /// The name, elided to its room; the cell's tool tip is the full path of its file.
    ElidingLabel *labelName() const { return m_labelName; }
    QLabel *labelCount() const { return m_labelCount; }
    /// The parent's name: it shrinks, and goes, before the name is cut.
    ElidingLabel *tagLabel() const { return m_tagLabel; }
    QPushButton *pathButton() const { return m_pathButton; }

    FileGroupPtr fileGroup;
    /// The source-language code whose file the button opens first.
    QString sourceLanguageCode;

    /// Fills every part from `fileGroup`.
    void configure();
    /// " " while the rows are not read, else complete rows "/" all rows.
    QString progressText() const;
    /// Opens the group's source-language file (else its first file).
    void pathAction();
    /// Opens `file` with `application`, or reveals it in the file manager when that fails.
    static void open(const QString &file, OpenApplication application);

    /// Replaces the launcher (tests record); null restores the desktop's.
    static void setLauncher(std::shared_ptr<ApplicationLauncher> launcher);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The file the button opens: the source language's, else the first.
    FilePtr shownFile() const;
    void fitLabels();

    QLabel *m_iconImageView;
    ElidingLabel *m_labelName;
    QLabel *m_labelCount;
    ElidingLabel *m_tagLabel;
    QPushButton *m_pathButton;
};

} // namespace varnolt
