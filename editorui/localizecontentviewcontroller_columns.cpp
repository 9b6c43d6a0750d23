// The editor table's columns: which exist, their order, titles, widths and sorting, and the
// languages added and removed from the parameter pane.
#include "editor/localizeviewmodel.h"
#include "editorui/editortablemodel.h"
#include "editorui/localizecontentviewcontroller.h"
#include "editorui/localizededitorcell.h"
#include "editorui/localizededitorheaderview.h"
#include "platform/runtime/queue.h"
#include "uikit/toast/toast.h"

#include <QHeaderView>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>

namespace varnolt {

QStringList LocalizeContentViewController::columnIdentifiers() const
{
    const FileGroupPtr group = selectedGroup();
    if (!group)
        return {};
    QStringList codes;
    for (const Language &language : group->languages())
        if (!codes.contains(language.code()))
            codes.append(language.code());
    std::sort(codes.begin(), codes.end()); // plain text order: "Base" before lower-case codes
    const QString source = sourceLanguageCode();
    if (codes.removeOne(source))
        codes.prepend(source);
    return QStringList{EditorColumns::key, EditorColumns::comment} + codes;
}

QStringList LocalizeContentViewController::displayedColumnIdentifiers() const
{
    QStringList out;
    if (!m_model)
        return out;
    for (int visual = 0; visual < m_headerView->count(); ++visual)
        out.append(m_model->identifierAt(m_headerView->logicalIndex(visual)));
    return out;
}

int LocalizeContentViewController::columnWidth(int tableWidth, int count)
{
    if (count <= 0)
        return 200;
    return std::max(tableWidth / count - 30, 200);
}

int LocalizeContentViewController::columnWidth(int count) const
{
    return columnWidth(m_tableView->viewport()->width(), count);
}

void LocalizeContentViewController::makeColumn(const QString &identifier, int count)
{
    if (!m_model)
        return;
    if (m_model->columnOf(identifier) < 0)
        m_model->appendColumn(identifier);
    const int logical = m_model->columnOf(identifier);
    const int width = columnWidth(count);
    if (m_headerView->sectionSize(logical) != width)
        m_headerView->resizeSection(logical, width);
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    for (const VSSortDescriptor &descriptor : vm->sortDescriptors()) {
        if (descriptor.key == identifier) {
            m_prototypes.insert(identifier, descriptor);
            break;
        }
    }
}

void LocalizeContentViewController::rebuildTable()
{
    // Another group, or the group read again: earlier steps belong to rows no longer shown.
    if (m_undoStack)
        m_undoStack->clear();
    removeAllColumns();
    QPointer<LocalizeContentViewController> self(this);
    mainQueue().post([self] {
        if (self)
            self->rebuildColumns();
    });
}

void LocalizeContentViewController::removeAllColumns()
{
    if (!m_model)
        return;
    m_prototypes.clear();
    m_model->setColumns({});
    m_headerView->hideOverlay();
}

void LocalizeContentViewController::clearTable()
{
    m_groupDebounce->stop();
    m_debouncedGroup = nullptr;
    m_lastGroup.reset();
    if (m_undoStack)
        m_undoStack->clear();
    removeAllColumns();
    if (m_model)
        m_model->setGroup(nullptr, {});
    searchShownRowsAgain();
}

void LocalizeContentViewController::rebuildColumns()
{
    if (!m_model)
        return;
    const QStringList identifiers = columnIdentifiers();
    m_prototypes.clear();
    m_sortDescriptors.clear();
    m_headerView->setSortIndicatorShown(false);
    // All columns in one reset, at the width of a new column; each then gets its sort prototype.
    m_headerView->setDefaultSectionSize(columnWidth(int(identifiers.size())));
    m_model->setGroup(selectedGroup(), identifiers);
    for (const QString &identifier : identifiers)
        makeColumn(identifier, int(identifiers.size()));
    for (LocalizedEditorCell *cell : cells())
        cell->refreshSourceLanguage();
    searchShownRowsAgain();
    Q_EMIT tableRebuilt();
}

void LocalizeContentViewController::addColumn(const QString &code)
{
    const QStringList identifiers = columnIdentifiers();
    // A group that did not get a file of the language gets no column; nor is one shown twice.
    if (!identifiers.contains(code) || !m_model || m_model->columnOf(code) >= 0)
        return;
    makeColumn(code, int(identifiers.size()));
}

void LocalizeContentViewController::removeColumn(const QString &code)
{
    if (!m_model)
        return;
    m_prototypes.remove(code);
    m_model->removeColumn(code);
}

void LocalizeContentViewController::moveSourceLanguageColumn(const Language &language)
{
    if (!m_model)
        return;
    const int logical = m_model->columnOf(language.code());
    if (logical < 0)
        return;
    const int visual = m_headerView->visualIndex(logical);
    if (visual == 1 || visual == 2)
        return;
    m_fixingMove = true;
    m_headerView->moveSection(visual, 2);
    m_fixingMove = false;
}

bool LocalizeContentViewController::shouldMoveColumn(int from, int to) const
{
    // "key" stays first, and nothing takes its place.
    return from != 0 && to != 0;
}

void LocalizeContentViewController::addLanguageColumn(const Language &language)
{
    changeLanguageColumn(language, true);
}

void LocalizeContentViewController::removeLanguageColumn(const Language &language)
{
    changeLanguageColumn(language, false);
}

void LocalizeContentViewController::changeLanguageColumn(const Language &language, bool add)
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    QPointer<LocalizeContentViewController> self(this);
    // The change may wait for others before it and complete when another project is shown: it
    // acts on its own project's table only.
    const LocalizeProjectPtr project = vm->selectProj.value();
    auto completion = [self, language, add, project](const std::expected<void, Error> &result) {
        if (!self)
            return;
        LocalizeViewModel *model = self->viewModel();
        const bool ownTable = model && model->selectProj.value() == project;
        // The group's files changed and its rows were read again, also after a failure: earlier
        // steps may no longer apply, as after a reload. A change refused for an open question
        // changed nothing.
        if (ownTable && self->m_undoStack && (result || !errorAs<OpenQuestionError>(result.error())))
            self->m_undoStack->clear();
        if (result && ownTable) {
            if (add)
                self->addColumn(language.code());
            else
                self->removeColumn(language.code());
        }
        if (!result)
            Toast::shared().show(ToastKind::error, self, result.error() ? result.error()->message() : QString(),
                                 std::nullopt, 3);
        // The menu shows the groups' languages as they are now, with the changes still waiting:
        // a failed one is taken back.
        if (model)
            model->updateSupportLangs();
    };
    if (add)
        vm->addLanguage(language, std::move(completion));
    else
        vm->removeLanguage(language, std::move(completion));
}

void LocalizeContentViewController::sortByColumn(const QString &column)
{
    LocalizeViewModel *vm = viewModel();
    const auto prototype = m_prototypes.constFind(column);
    if (!vm || !selectedGroup() || prototype == m_prototypes.cend())
        return;
    if (!m_sortDescriptors.isEmpty() && m_sortDescriptors.first().key == column) {
        m_sortDescriptors.first().ascending = !m_sortDescriptors.first().ascending;
    } else {
        m_sortDescriptors.removeIf([&](const VSSortDescriptor &d) { return d.key == column; });
        m_sortDescriptors.prepend(*prototype);
    }
    m_headerView->setSortIndicatorShown(true);
    m_headerView->setSortIndicator(m_model->columnOf(column),
                                   m_sortDescriptors.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    QPointer<LocalizeContentViewController> self(this);
    vm->sortValueSets(m_sortDescriptors, [self] {
        if (self && self->m_model) {
            self->m_model->syncRows();
            self->m_tableView->viewport()->update();
        }
    });
}

} // namespace varnolt
