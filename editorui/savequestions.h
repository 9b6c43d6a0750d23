#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace varnolt {

class LocalizeViewModel;

/// The questions of the saves held on the user's answer (entries another program changed, a
/// file it deleted), one box per question: a box up, or about to come up, is that save's
/// question, and nothing asks it again while it is open. Its answer goes to the view model;
/// a box closed without an answer leaves the save held. Main thread.
class SaveQuestions final : public QObject {
    Q_OBJECT

public:
    /// The questions of `viewModel`'s saves: made on first use, and gone with it.
    static SaveQuestions &of(LocalizeViewModel &viewModel);
    ~SaveQuestions() override;

    /// Asks about the file's conflicting entries in a box of its own over `parent`, once the
    /// events waiting now are handled; nothing when a box already asks about the file.
    void askConflict(const QString &fileUuid, const QString &path, const QStringList &keys, QWidget *parent);
    /// The same for a file deleted outside.
    void askDeleted(const QString &fileUuid, const QString &path, QWidget *parent);
    /// Asks about every held save no box asks now, in the quit's boxes over `parent`: one for
    /// the files with conflicts, then one for the files deleted outside. Nothing when none is left.
    void askAtQuit(QWidget *parent);

    bool isAsked(const QString &fileUuid) const;
    /// Whether a box is up or about to come up.
    bool isAsking() const { return !m_open.isEmpty(); }
    /// Closes every box without an answer (their saves stay held) and asks nothing from now on:
    /// a quit that asks nothing.
    void stopAsking();

Q_SIGNALS:
    /// A box went, answered or not.
    void boxClosed();

private:
    struct Question {
        QStringList fileUuids;
        bool deleted = false;
        std::function<std::unique_ptr<QMessageBox>()> makeBox;
        QPointer<QMessageBox> box;
    };
    using QuestionPtr = std::shared_ptr<Question>;

    explicit SaveQuestions(LocalizeViewModel &viewModel);
    /// Takes the question unless a box asks about one of its files; false when it was not taken.
    bool add(const QuestionPtr &question);
    void show(const QuestionPtr &question);
    void answered(const QuestionPtr &question, bool first);

    LocalizeViewModel &m_viewModel;
    QList<QuestionPtr> m_open;
    /// Questions waiting for the box before them to go (the quit's second box).
    QList<QuestionPtr> m_queued;
    bool m_stopped = false;
};

} // namespace varnolt
