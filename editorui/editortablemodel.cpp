/*
 * Feeds one file group to Qt's table views. The model keeps the uuids and column identifiers it
 * last announced and looks cell texts up in the group's rows on demand. Signals of the view model
 * drive it: a cell or row edit becomes dataChanged, while a changed row list goes through
 * syncRows, where rowDifference compares the announced uuids with the current ones. The result is
 * replayed as removals, then moves, then insertions, an order that matters because removal offsets
 * count in the old list and insertion offsets in the new one.
 */
#include "editorui/editortablemodel.h"

#include "editor/localizeviewmodel.h"
#include "text/uitext.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace varnolt {

// For display only: the column's identifier stays the plain code, which cellText and onCellChanged
// match on, so this form must not be used to look up a column.
QString EditorColumns::displayCode(const Language &language)
{
    if (language == Language(Language::Case::arabic))
        return QStringLiteral("ar-SA");
    if (language == Language(Language::Case::dutch))
        return QStringLiteral("nl-NL");
    if (language == Language(Language::Case::french))
        return QStringLiteral("fr-FR");
    if (language == Language(Language::Case::german))
        return QStringLiteral("de-DE");
    return language.code();
}

QString EditorColumns::title(const QString &identifier)
{
    if (identifier == key)
        return QStringLiteral("Key");
    if (identifier == comment)
        return QStringLiteral("Comment");
    // The code must come back unchanged, so an identifier that resolves to a language with a
    // different code is shown as it stands.
    if (const auto language = Language::fromCode(identifier); language && language->code() == identifier)
        return language->localizedName() + QStringLiteral(" ~ ") + displayCode(*language);
    return identifier;
}

// Trims the common start and end, then searches the remaining middle for the fewest removals and
// insertions. The lambdas a and b index that middle, so prefix is added back to each offset
// recorded.
std::optional<RowDifference> rowDifference(const QList<QUuid> &from, const QList<QUuid> &to, bool inferMoves,
                                           int maxEdits)
{
    RowDifference diff;
    const int n0 = int(from.size());
    const int m0 = int(to.size());
    int prefix = 0;
    while (prefix < n0 && prefix < m0 && from[prefix] == to[prefix])
        ++prefix;
    // Bounded by what the prefix left over. Without that, two equal lists of 3 rows would be
    // counted from both ends and n would become -3.
    int suffix = 0;
    while (suffix < n0 - prefix && suffix < m0 - prefix && from[n0 - 1 - suffix] == to[m0 - 1 - suffix])
        ++suffix;
    const int n = n0 - prefix - suffix;
    const int m = m0 - prefix - suffix;
    auto a = [&](int i) -> const QUuid & { return from[prefix + i]; };
    auto b = [&](int j) -> const QUuid & { return to[prefix + j]; };

    // With one side used up the rest is purely removed or inserted. This path ignores maxEdits, so
    // appending 5000 rows still gives a difference.
    if (n == 0 || m == 0) {
        for (int i = 0; i < n; ++i)
            diff.removed.append(prefix + i);
        for (int j = 0; j < m; ++j)
            diff.inserted.append(prefix + j);
    } else {
        // Myers' shortest edit script, keeping each round's furthest reaches for the walk back.
        const int limit = std::min(n + m, maxEdits);
        // Diagonals k run from -limit to limit; the shift makes them valid indexes and leaves a
        // spare slot at both ends for the neighbours k - 1 and k + 1.
        const int offset = limit + 1;
        std::vector<int> v(size_t(2 * limit + 3), 0);
        std::vector<std::vector<int>> trace;
        int found = -1;
        for (int d = 0; d <= limit && found < 0; ++d) {
            // Saved before round d changes it, so trace[d] holds the reaches of round d - 1, which
            // the walk back needs. Each round copies the whole vector, so maxEdits bounds the
            // memory as well as the time.
            trace.push_back(v);
            for (int k = -d; k <= d; k += 2) {
                // Coming from diagonal k + 1 keeps x and inserts a row; coming from k - 1 advances
                // x and removes one. The neighbour that reaches further wins, and a tie goes to
                // the removal.
                int x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1])) ? v[offset + k + 1]
                                                                                      : v[offset + k - 1] + 1;
                int y = x - k;
                // Rows equal on both sides cost no edit, so the path follows them as far as they
                // go.
                while (x < n && y < m && a(x) == b(y)) {
                    ++x;
                    ++y;
                }
                v[offset + k] = x;
                if (x >= n && y >= m) {
                    found = d;
                    break;
                }
            }
        }
        // Happens only when maxEdits is below n + m, since removing every old row and inserting
        // every new one always suffices.
        if (found < 0)
            return std::nullopt;
        int x = n;
        int y = m;
        for (int d = found; d > 0; --d) {
            const std::vector<int> &vd = trace[size_t(d)];
            const int k = x - y;
            // Must repeat the choice of the forward search exactly, ties included, or the walk
            // leaves the path that was found.
            const int prevK = (k == -d || (k != d && vd[offset + k - 1] < vd[offset + k + 1])) ? k + 1 : k - 1;
            const int prevX = vd[offset + prevK];
            const int prevY = prevX - prevK;
            if (prevK == k + 1)
                diff.inserted.append(prefix + prevY);
            else
                diff.removed.append(prefix + prevX);
            x = prevX;
            y = prevY;
        }
        // The walk back collects offsets from the end, but syncRows needs them ascending to group
        // neighbours into runs.
        std::sort(diff.removed.begin(), diff.removed.end());
        std::sort(diff.inserted.begin(), diff.inserted.end());
    }

    // Example: A B C D turning into A C B D leaves B C against C B after trimming. The search
    // removes offset 1 and inserts offset 2, both of them row B, so the two become the move (1, 2)
    // and the other lists end up empty.
    if (inferMoves && !diff.removed.isEmpty() && !diff.inserted.isEmpty()) {
        QHash<QUuid, int> removedAt;
        for (int i : std::as_const(diff.removed))
            removedAt.insert(from[i], i);
        QList<int> inserted;
        QSet<int> paired;
        for (int j : std::as_const(diff.inserted)) {
            const auto it = removedAt.constFind(to[j]);
            if (it != removedAt.cend()) {
                diff.moves.append({it.value(), j});
                paired.insert(it.value());
            } else {
                inserted.append(j);
            }
        }
        diff.inserted = inserted;
        diff.removed.removeIf([&](int i) { return paired.contains(i); });
    }
    return diff;
}

EditorTableModel::EditorTableModel(LocalizeViewModel *viewModel, QObject *parent)
    : QAbstractTableModel(parent), m_viewModel(viewModel)
{
    // Without a view model no change arrives by signal; the rows then follow the group only
    // through setGroup or syncRows.
    if (!viewModel)
        return;
    connect(viewModel, &LocalizeViewModel::cellChanged, this, &EditorTableModel::onCellChanged);
    connect(viewModel, &LocalizeViewModel::rowChanged, this, &EditorTableModel::onRowChanged);
    connect(viewModel, &LocalizeViewModel::rowsReplaced, this, &EditorTableModel::onRowsChanged);
    // Replaced, inserted and removed rows share one path: the group's uuid is enough, because
    // syncRows works out the positions itself.
    connect(viewModel, &LocalizeViewModel::rowsInserted, this, [this](const QUuid &g) { onRowsChanged(g); });
    connect(viewModel, &LocalizeViewModel::rowsRemoved, this, [this](const QUuid &g) { onRowsChanged(g); });
}

// Copies the uuids but shares the group, so the group's rows can run ahead of m_uuids until
// syncRows catches up.
void EditorTableModel::setGroup(const FileGroupPtr &group, const QStringList &columns)
{
    beginResetModel();
    m_group = group;
    m_uuids.clear();
    if (group) {
        m_uuids.reserve(group->valueSets.size());
        for (const FileValueSetPtr &row : std::as_const(group->valueSets))
            m_uuids.append(row->uuid);
    }
    m_columns = columns;
    m_rowIndexValid = false;
    endResetModel();
}

void EditorTableModel::setColumns(const QStringList &columns)
{
    // A reset makes views drop their selection and current cell, so an unchanged list must not
    // cause one.
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void EditorTableModel::appendColumn(const QString &identifier)
{
    const int at = int(m_columns.size());
    beginInsertColumns({}, at, at);
    m_columns.append(identifier);
    endInsertColumns();
}

void EditorTableModel::removeColumn(const QString &identifier)
{
    const int at = columnOf(identifier);
    if (at < 0)
        return;
    beginRemoveColumns({}, at, at);
    m_columns.removeAt(at);
    endRemoveColumns();
}

// Row numbers refer to the announced m_uuids, not to the group's present order. The result is also
// null for a row that has left the group before its removal was announced, so callers must check
// it.
FileValueSetPtr EditorTableModel::rowAt(int row) const
{
    if (!m_group || row < 0 || row >= m_uuids.size())
        return nullptr;
    const QList<FileValueSetPtr> &rows = m_group->valueSets;
    if (row < rows.size() && rows[row]->uuid == m_uuids[row])
        return rows[row];
    // Between a change of the rows and its announcement: find the row by its uuid.
    for (const FileValueSetPtr &r : rows)
        if (r->uuid == m_uuids[row])
            return r;
    return nullptr;
}

// Builds the uuid lookup on first use after a change. Code that alters m_uuids has to clear
// m_rowIndexValid, or rowOf returns old positions.
void EditorTableModel::indexRows() const
{
    if (m_rowIndexValid)
        return;
    m_rowIndex.clear();
    m_rowIndex.reserve(m_uuids.size());
    for (int i = 0; i < m_uuids.size(); ++i)
        m_rowIndex.insert(m_uuids[i], i);
    m_rowIndexValid = true;
}

int EditorTableModel::rowOf(const QUuid &uuid) const
{
    indexRows();
    return m_rowIndex.value(uuid, -1);
}

void EditorTableModel::syncRows()
{
    QList<QUuid> next;
    if (m_group) {
        next.reserve(m_group->valueSets.size());
        for (const FileValueSetPtr &row : std::as_const(m_group->valueSets))
            next.append(row->uuid);
    }
    if (next == m_uuids)
        return;
    m_rowIndexValid = false;
    // For up to 1000 new rows the limit is 2000 edits, enough to replace 1000 old rows completely.
    // Longer lists get 1000 edits and no moves.
    const bool inferMoves = next.size() <= maxRowsForMoves;
    std::optional<RowDifference> diff;
    // Going from or to an empty list leaves diff unset and ends in the reset below, as does a
    // difference beyond the limit.
    if (!m_uuids.isEmpty() && !next.isEmpty())
        diff = rowDifference(m_uuids, next, inferMoves, inferMoves ? 2 * maxRowsForMoves : 1000);
    if (!diff) {
        beginResetModel();
        m_uuids = next;
        endResetModel();
        return;
    }
    // Removals from the bottom up, in runs of neighbouring rows.
    for (qsizetype i = diff->removed.size() - 1; i >= 0;) {
        // Working upwards keeps the smaller offsets valid. For removed offsets 2, 3 and 7, row 7
        // goes first, then rows 2 to 3 in one announcement.
        const int last = diff->removed[i];
        int first = last;
        while (i > 0 && diff->removed[i - 1] == first - 1)
            first = diff->removed[--i];
        --i;
        beginRemoveRows({}, first, last);
        m_uuids.remove(first, last - first + 1);
        endRemoveRows();
    }
    // Moves: each moved row goes to its place in the new order (without the rows still to be
    // inserted); what that leaves out of order is put right one row at a time.
    if (!diff->moves.isEmpty()) {
        // At this point m_uuids and target hold the same rows, perhaps in different order. Offsets
        // are dropped from the highest down so that the lower ones still fit.
        QList<QUuid> target = next;
        for (qsizetype i = diff->inserted.size() - 1; i >= 0; --i)
            target.removeAt(diff->inserted[i]);
        auto moveRow = [&](int from, int to) {
            if (from == to)
                return;
            // Qt counts the destination before the row is lifted out, while QList::move takes the
            // final index. Moving row 1 to 3 therefore announces 4.
            if (beginMoveRows({}, from, from, {}, to > from ? to + 1 : to)) {
                m_uuids.move(from, to);
                endMoveRows();
            }
        };
        QList<std::pair<int, QUuid>> moved;
        for (const auto &move : std::as_const(diff->moves))
            moved.append({int(target.indexOf(next[move.second])), next[move.second]});
        // Rows are placed by ascending target position. Lifting a later one from above an already
        // placed row can still shift that row, hence the pass that follows.
        std::sort(moved.begin(), moved.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[to, uuid] : std::as_const(moved))
            if (to >= 0)
                moveRow(int(m_uuids.indexOf(uuid)), to);
        for (int j = 0; j < target.size() && j < m_uuids.size(); ++j) {
            if (m_uuids[j] == target[j])
                continue;
            // Everything before j already matches target, so the wanted row can only be further
            // down.
            const int k = int(m_uuids.indexOf(target[j], j + 1));
            if (k < 0)
                break;
            moveRow(k, j);
        }
    }
    // Insertions from the top down, in runs.
    for (qsizetype i = 0; i < diff->inserted.size();) {
        // Going downwards, all rows before `first` are already in their final places, so offsets
        // in the new list serve directly as model rows.
        const int first = diff->inserted[i];
        int last = first;
        while (i + 1 < diff->inserted.size() && diff->inserted[i + 1] == last + 1)
            last = diff->inserted[++i];
        ++i;
        beginInsertRows({}, first, last);
        for (int r = first; r <= last; ++r)
            m_uuids.insert(r, next[r]);
        endInsertRows();
    }
    if (m_uuids != next) { // cannot happen with a sound difference; never show stale rows
        beginResetModel();
        m_uuids = next;
        endResetModel();
    }
    // A slot reacting to the signals above may have called rowOf and rebuilt the lookup from a
    // half-finished order.
    m_rowIndexValid = false;
}

// Emits without a role list, which tells views that all roles may have changed, conflict mark and
// tooltip included. Rows or columns not shown are skipped.
void EditorTableModel::refreshCells(const QList<QUuid> &rows, const QStringList &columns)
{
    for (const QUuid &uuid : rows) {
        const int r = rowOf(uuid);
        if (r < 0)
            continue;
        for (const QString &column : columns) {
            const int c = columnOf(column);
            if (c >= 0)
                Q_EMIT dataChanged(index(r, c), index(r, c));
        }
    }
}

int EditorTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_uuids.size());
}

int EditorTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// A language without a value gives the same empty text as an empty value.
QString EditorTableModel::cellText(const FileValueSet &row, const QString &column)
{
    if (column == EditorColumns::key)
        return row.key;
    if (column == EditorColumns::comment)
        return row.comment;
    for (const FileLineValuePtr &value : row.values)
        if (value->language.code() == column)
            return value->value;
    return {};
}

QVariant EditorTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == IdentifierRole)
        return identifierAt(index.column());
    if (role == ConflictRole || role == Qt::ToolTipRole) {
        const FileValueSetPtr row = rowAt(index.row());
        // Asking for held saves first spares the language lookup for each painted cell when
        // nothing waits. Without a row or view model, language stays empty, which is what protects
        // the calls that follow.
        const auto language = row && m_viewModel && m_viewModel->hasHeldSaves()
                                  ? Language::fromCode(identifierAt(index.column()))
                                  : std::nullopt;
        const bool conflicted = language && m_viewModel->isConflicted(row->uuid, *language);
        if (role == ConflictRole)
            return conflicted;
        return conflicted ? QVariant(UIText::text(u"save_conflict_cell")) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const FileValueSetPtr row = rowAt(index.row());
    return row ? cellText(*row, identifierAt(index.column())) : QString();
}

QVariant EditorTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and sections out of range get Qt's default, which numbers the rows.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return EditorColumns::title(m_columns[section]);
    if (role == IdentifierRole)
        return m_columns[section];
    return {};
}

Qt::ItemFlags EditorTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void EditorTableModel::onCellChanged(const QUuid &group, const QUuid &row, const Language &language)
{
    if (!m_group || group != m_group->uuid)
        return;
    const int r = rowOf(row);
    const int c = columnOf(language.code());
    if (r >= 0 && c >= 0)
        Q_EMIT dataChanged(index(r, c), index(r, c), {Qt::DisplayRole});
}

void EditorTableModel::onRowChanged(const QUuid &group, const QUuid &row)
{
    // With no columns the last index would be column -1, hence the extra check.
    if (!m_group || group != m_group->uuid || m_columns.isEmpty())
        return;
    const int r = rowOf(row);
    if (r >= 0)
        Q_EMIT dataChanged(index(r, 0), index(r, int(m_columns.size()) - 1), {Qt::DisplayRole});
}

void EditorTableModel::onRowsChanged(const QUuid &group)
{
    if (m_group && group == m_group->uuid)
        syncRows();
}

} // namespace varnolt
