#pragma once

#include "editorui/localizecontentviewcontroller.h"
#include "editorui/tabletranslation.h"

#include <QPointer>

#include <memory>

namespace varnolt {

/// The editor table's translation side: the translate buttons of its cells and headers start
/// translations, and TableTranslation writes and shows their results through the table.
class ContentTableTranslation final : public TableTranslator, public TranslationTableHost {
public:
    explicit ContentTableTranslation(LocalizeContentViewController &table);

    TableTranslation &translation() const { return *m_translation; }

    // TableTranslator
    bool translateCell(const FileValueSetPtr &row, const QString &column) override;
    void translateColumn(const QString &column, const QList<FileValueSetPtr> &rows) override;

    // TranslationTableHost
    FileGroupPtr shownGroup() const override;
    void setCellValue(const QString &text, const FileValueSetPtr &row, const QString &column) override;
    void setColumnValues(const QList<FileValueSetPtr> &rows, const QString &column,
                         const QStringList &values) override;
    void endTranslating(const FileValueSetPtr &row, const QString &column) override;
    QWidget *hostView() const override;

private:
    QPointer<LocalizeContentViewController> m_table;
    std::shared_ptr<TableTranslation> m_translation;
};

/// Gives `table` its translation side for the rest of its life, bound to the table's editor
/// state (or to that of `appStore()` while the table has none).
std::shared_ptr<ContentTableTranslation> installTableTranslation(LocalizeContentViewController &table);

} // namespace varnolt
