/*
 * Joins a content table to the translation code. Requests to translate a cell or a column are
 * forwarded to m_translation, which is built on this object and can reach the table through the
 * other methods. Those check m_table first: without a table, the setters do nothing and the
 * getters return null.
 */
#include "editorui/contenttabletranslation.h"

namespace varnolt {

ContentTableTranslation::ContentTableTranslation(LocalizeContentViewController &table)
    : m_table(&table), m_translation(std::make_shared<TableTranslation>(*this))
{
}

bool ContentTableTranslation::translateCell(const FileValueSetPtr &row, const QString &column)
{
    return m_translation->translateCell(row, column);
}

void ContentTableTranslation::translateColumn(const QString &column, const QList<FileValueSetPtr> &rows)
{
    m_translation->translateColumn(column, rows);
}

FileGroupPtr ContentTableTranslation::shownGroup() const
{
    // A null result can mean that there is no table, so callers have to allow for it.
    return m_table ? m_table->selectedGroup() : nullptr;
}

void ContentTableTranslation::setCellValue(const QString &text, const FileValueSetPtr &row, const QString &column)
{
    if (m_table)
        m_table->setCellValue(text, row, column);
}

void ContentTableTranslation::setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                                              const QStringList &values)
{
    if (m_table)
        m_table->setColumnValues(rows, column, values, true);
}

void ContentTableTranslation::endTranslating(const FileValueSetPtr &row, const QString &column)
{
    if (m_table)
        m_table->endTranslating(row, column);
}

QWidget *ContentTableTranslation::hostView() const
{
    return m_table;
}

// Wires up a table in one call: the adapter is created and registered with the table, and only
// then bound to the state or started.
std::shared_ptr<ContentTableTranslation> installTableTranslation(LocalizeContentViewController &table)
{
    auto translation = std::make_shared<ContentTableTranslation>(table);
    table.setTranslator(translation);
    // A table that is binding hands over its state; one made before the store is asked for it.
    if (table.stateViewModel())
        translation->translation().bind(table.stateViewModel());
    else
        translation->translation().start();
    return translation;
}

} // namespace varnolt
