#pragma once

#include "core/language.h"
#include "core/localizable.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace varnolt {

class LocalizeViewModel;

/// The kinds of editor-table column. The table itself names its columns by identifier text.
struct LocalizeColumn {
    enum class Kind { language, key, comment };
    Kind kind = Kind::key;
    QString code; ///< for `language`
    friend bool operator==(const LocalizeColumn &, const LocalizeColumn &) = default;
};

/// Column identifiers and titles of the editor table.
namespace EditorColumns {
inline const QString key = QStringLiteral("key");
inline const QString comment = QStringLiteral("comment");
/// "Key", "Comment", "French ~ fr-FR" for a language, the identifier itself otherwise.
QString title(const QString &identifier);
/// The code a language column shows: the plain code, or the region form of Arabic, Dutch,
/// French and German.
QString displayCode(const Language &language);
} // namespace EditorColumns

/// One position change between two lists of row uuids.
struct RowDifference {
    QList<int> removed;  ///< offsets in the old list, ascending
    QList<int> inserted; ///< offsets in the new list, ascending
    /// Removals paired with insertions of the same row (old offset, new offset); their offsets
    /// are not in `removed`/`inserted`.
    QList<std::pair<int, int>> moves;
    bool isEmpty() const { return removed.isEmpty() && inserted.isEmpty() && moves.isEmpty(); }
};

/// The difference of two uuid lists (removals at old offsets, insertions at new offsets); with
/// `inferMoves` a removal and an insertion of one row become a move. Empty optional when the lists
/// differ by more than `maxEdits` changes.
std::optional<RowDifference> rowDifference(const QList<QUuid> &from, const QList<QUuid> &to, bool inferMoves,
                                           int maxEdits = 2000);

/// The editor table's model: the rows of the shown file group by the columns "key", "comment"
/// and one per language. Cells are read from the rows when they are painted; the model keeps
/// only the row uuids and column identifiers it last announced, and turns the view model's change
/// events into row removals, insertions and moves (from a uuid difference) and into `dataChanged`
/// for the cells an edit touched.
class EditorTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    /// Rows up to which a changed order is announced as moves; above it a moved row is removed
    /// and inserted again.
    static constexpr int maxRowsForMoves = 1000;
    /// The identifier of a column, for the header and the cells.
    static constexpr int IdentifierRole = Qt::UserRole + 1;
    /// True for a cell whose edit waits because its file changed that entry too.
    static constexpr int ConflictRole = Qt::UserRole + 2;

    explicit EditorTableModel(LocalizeViewModel *viewModel, QObject *parent = nullptr);

    /// Shows `group`'s rows (null: none) in `columns`; a full reset.
    void setGroup(const FileGroupPtr &group, const QStringList &columns);
    FileGroupPtr group() const { return m_group; }

    QStringList columnIdentifiers() const { return m_columns; }
    void setColumns(const QStringList &columns);
    void appendColumn(const QString &identifier);
    void removeColumn(const QString &identifier);
    /// The model column of `identifier`, or -1.
    int columnOf(const QString &identifier) const { return int(m_columns.indexOf(identifier)); }
    QString identifierAt(int column) const { return m_columns.value(column); }

    /// The row shown at `row`, or null.
    FileValueSetPtr rowAt(int row) const;
    /// The index of the row with `uuid`, or -1.
    int rowOf(const QUuid &uuid) const;
    QList<QUuid> rowUuids() const { return m_uuids; }

    /// Takes the group's rows as they are now and announces what changed.
    void syncRows();
    /// Repaints the cells of `rows` in `columns` (the stored value again after a refused edit).
    void refreshCells(const QList<QUuid> &rows, const QStringList &columns);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// The text of `row` in `column`: its key, its comment or its value in that language.
    static QString cellText(const FileValueSet &row, const QString &column);

private:
    void onCellChanged(const QUuid &group, const QUuid &row, const Language &language);
    void onRowChanged(const QUuid &group, const QUuid &row);
    void onRowsChanged(const QUuid &group);
    void indexRows() const;

    QPointer<LocalizeViewModel> m_viewModel;
    FileGroupPtr m_group;
    QList<QUuid> m_uuids;
    QStringList m_columns;
    mutable QHash<QUuid, int> m_rowIndex;
    mutable bool m_rowIndexValid = false;
};

} // namespace varnolt
