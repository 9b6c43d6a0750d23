#include "editorui/savequestions.h"

#include "editor/localizeviewmodel.h"
#include "editorui/savechoices.h"
#include "platform/runtime/queue.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace varnolt {

SaveQuestions &SaveQuestions::of(LocalizeViewModel &viewModel)
{
    // Kept as the view model's child: one set of boxes per editor state, no process-wide one.
    if (auto *found = viewModel.findChild<SaveQuestions *>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new SaveQuestions(viewModel);
}

SaveQuestions::SaveQuestions(LocalizeViewModel &viewModel) : QObject(&viewModel), m_viewModel(viewModel) {}

SaveQuestions::~SaveQuestions()
{
    for (const QuestionPtr &question : std::as_const(m_open))
        delete question->box.data();
}

bool SaveQuestions::isAsked(const QString &fileUuid) const
{
    for (const QuestionPtr &question : m_open)
        if (question->fileUuids.contains(fileUuid))
            return true;
    return false;
}

bool SaveQuestions::add(const QuestionPtr &question)
{
    if (m_stopped || question->fileUuids.isEmpty())
        return false;
    for (const QString &uuid : std::as_const(question->fileUuids))
        if (isAsked(uuid))
            return false;
    m_open.append(question);
    return true;
}

void SaveQuestions::askConflict(const QString &fileUuid, const QString &path, const QStringList &keys,
                                QWidget *parent)
{
    auto question = std::make_shared<Question>();
    question->fileUuids = {fileUuid};
    QPointer<QWidget> over(parent);
    question->makeBox = [path, keys, over] { return savechoices::conflictBox(path, keys, over); };
    if (!add(question))
        return;
    // Shown from the event loop: the save that found it finishes reporting first.
    QPointer<SaveQuestions> self(this);
    mainQueue().post([self, question] {
        if (self && self->m_open.contains(question))
            self->show(question);
    });
}

void SaveQuestions::askDeleted(const QString &fileUuid, const QString &path, QWidget *parent)
{
    auto question = std::make_shared<Question>();
    question->fileUuids = {fileUuid};
    question->deleted = true;
    QPointer<QWidget> over(parent);
    question->makeBox = [path, over] { return savechoices::deletedBox(path, over); };
    if (!add(question))
        return;
    QPointer<SaveQuestions> self(this);
    mainQueue().post([self, question] {
        if (self && self->m_open.contains(question))
            self->show(question);
    });
}

void SaveQuestions::askAtQuit(QWidget *parent)
{
    auto conflicts = std::make_shared<Question>();
    auto deleted = std::make_shared<Question>();
    deleted->deleted = true;
    QStringList conflictPaths, deletedPaths;
    for (const HeldSave &held : m_viewModel.heldSaves()) {
        if (isAsked(held.fileUuid))
            continue;
        (held.deleted ? deleted : conflicts)->fileUuids.append(held.fileUuid);
        (held.deleted ? deletedPaths : conflictPaths).append(held.path);
    }
    QPointer<QWidget> over(parent);
    conflicts->makeBox = [conflictPaths, over] { return savechoices::quitConflictBox(conflictPaths, over); };
    deleted->makeBox = [deletedPaths, over] { return savechoices::quitDeletedBox(deletedPaths, over); };
    const bool askConflicts = add(conflicts);
    const bool askDeleted = add(deleted);
    // One box at a time: the deleted files' box comes once the first is answered.
    if (askConflicts) {
        show(conflicts);
        if (askDeleted)
            m_queued.append(deleted);
    } else if (askDeleted) {
        show(deleted);
    }
}

void SaveQuestions::show(const QuestionPtr &question)
{
    std::unique_ptr<QMessageBox> made = question->makeBox();
    QMessageBox *box = made.release();
    question->box = box;
    // As modal as the boxes were when they ran their own loop, but the caller goes on: a quit
    // waits for the answer from the event loop, and can close the box when it must end.
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QDialog::finished, this, [this, question, box] {
        const QAbstractButton *clicked = box->clickedButton();
        const bool first = clicked && clicked == box->buttons().value(0);
        box->deleteLater();
        if (clicked)
            answered(question, first);
    });
    box->show();
}

void SaveQuestions::answered(const QuestionPtr &question, bool first)
{
    m_open.removeOne(question);
    // The answer does what it says for each file still held; one another road let go of meanwhile
    // is not touched.
    for (const QString &uuid : std::as_const(question->fileUuids)) {
        if (question->deleted)
            m_viewModel.resolveDeletedFile(uuid, first);
        else
            m_viewModel.resolveConflicts(uuid, first);
    }
    if (!m_queued.isEmpty() && !m_stopped)
        show(m_queued.takeFirst());
    emit boxClosed();
}

void SaveQuestions::stopAsking()
{
    m_stopped = true;
    m_queued.clear();
    const QList<QuestionPtr> open = std::exchange(m_open, {});
    for (const QuestionPtr &question : open) {
        if (QMessageBox *box = question->box) {
            box->disconnect(this);
            box->hide();
            box->deleteLater();
        }
    }
    if (!open.isEmpty())
        emit boxClosed();
}

} // namespace varnolt
