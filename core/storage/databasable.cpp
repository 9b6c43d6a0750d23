/*
 * Builds and runs the SQL that stores one record, and words the failures that callers return or
 * log. saveRow tries an UPDATE by primary key and goes on to INSERT only when no row has that key.
 * Names are quoted because SQL cannot bind identifiers, while values are bound. No transaction is
 * opened here; that is left to the caller.
 */
#include "core/storage/databasable.h"

namespace varnolt::detail {

QString quoted(const QString &identifier)
{
    QString escaped = identifier;
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

Error unknownColumn(const QString &table, const QString &column)
{
    return makeError<DatabaseError>(-1, QStringLiteral("table %1 has no column %2").arg(table, column));
}

DatabaseResult saveRow(Connection &c, const QString &table, const QStringList &columns, const QStringList &keep,
                       const QVariantList &values)
{
    Q_ASSERT(columns.size() == values.size() && !columns.isEmpty());
    QStringList assignments;
    QVariantList arguments;
    // Column 0 is the key, so it is skipped here and bound last, for the WHERE. Columns id, name,
    // createdAt with createdAt kept give SET "name" = ? and the arguments name, id.
    for (qsizetype i = 1; i < columns.size(); ++i) {
        if (keep.contains(columns.at(i)))
            continue;
        assignments.append(quoted(columns.at(i)) + QStringLiteral(" = ?"));
        arguments.append(values.at(i));
    }
    if (!assignments.isEmpty()) {
        arguments.append(values.first());
        Result<int> updated = c.executeUpdate(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                                  .arg(quoted(table), assignments.join(QStringLiteral(", ")), quoted(columns.first())),
                                              arguments);
        if (!updated)
            return std::unexpected(updated.error());
        if (*updated > 0)
            return {};
    } else {
        // With every other column kept there is nothing to update, so only the row's presence
        // decides whether to insert.
        Result<QList<Row>> existing = c.fetchRows(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(quoted(table), quoted(columns.first())), {values.first()});
        if (!existing)
            return std::unexpected(existing.error());
        if (!existing->isEmpty())
            return {};
    }
    QStringList names;
    QStringList placeholders;
    for (const QString &column : columns) {
        names.append(quoted(column));
        placeholders.append(QStringLiteral("?"));
    }
    // Kept columns are written here too; this is where they get their first value.
    Result<int> inserted = c.executeUpdate(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(quoted(table), names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
                                           values);
    if (!inserted)
        return std::unexpected(inserted.error());
    return {};
}

void reportUndecodableRow(const QString &table, const Row &row, const Error &error)
{
    qWarning().noquote() << QStringLiteral("Skipped a row of %1 that cannot be read (id %2): %3")
                                .arg(table, row.value(QStringLiteral("id")).toString(), error->message());
}

void reportFailedSave(const QString &table, const QString &id, const Error &error)
{
    // Filling all markers in one arg call leaves a "%1" inside the id or message as plain text.
    qWarning().noquote() << QStringLiteral("A row of %1 (id %2) was not saved: %3").arg(table, id, error->message());
}

} // namespace varnolt::detail
