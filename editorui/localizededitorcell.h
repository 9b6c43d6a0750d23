#pragma once

#include "core/localizable.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>

class QAbstractItemView;

namespace varnolt {

class EditorTableModel;

/// The text editor of one cell: Return ends the edit, Alt+Return breaks the line, Escape cancels.
class CellTextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CellTextEditor(QWidget *parent = nullptr);

    /// Places the editor at the top of `cell` and as wide, grown over the rows below to show
    /// its whole text as far as its view has room (past that it scrolls), and follows the text.
    void setCellRect(const QRect &cell);

Q_SIGNALS:
    /// Return was pressed: the edit is over.
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitToText();

    QRect m_cell;
};

/// The cells of the editor table, painted by one delegate rather than made as a widget each: the
/// text with the search matches in yellow, the hover buttons (translate over key cells and over
/// language cells other than the source language; clear over key cells only), a spinner while a
/// translation of the cell runs, and in-place editing on a double click. Each user action goes to
/// a closure with the row, the column identifier and a text.
class LocalizedEditorCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using Handler = std::function<void(const FileValueSetPtr &row, const QString &column, const QString &text)>;

    /// Fixed height of every row: no size hints are asked over thousands of rows.
    static constexpr int rowHeight = 30;

    LocalizedEditorCell(EditorTableModel *model, QAbstractItemView *view);

    Handler onEndEditing;
    Handler onTranslate;
    Handler onClear;
    /// The source language code ("localizeSourceLang"). Read again whenever the pointer moves to
    /// another cell and at `refreshSourceLanguage`, not at every paint.
    std::function<QString()> sourceLanguage;
    void refreshSourceLanguage();

    /// Whether a translation started from this cell runs.
    bool isLoading(const QUuid &row, const QString &column) const;
    void startSpinner(const QUuid &row, const QString &column);
    /// Ends the cell's loading state: the spinner stops and the buttons come back on hover.
    void stopSpinner(const QUuid &row, const QString &column);
    /// Ends every spinner of `row` (its cells were reloaded).
    void stopSpinners(const QUuid &row);
    int runningSpinners() const { return int(m_loading.size()); }

    /// The cell the pointer is over, or an invalid index.
    QModelIndex hoveredIndex() const { return m_hover; }
    /// Whether the column shows a translate button, and whether it is shown now.
    bool offersTranslate(const QString &column) const;
    bool showsTranslate(const QModelIndex &index) const;
    bool showsClear(const QModelIndex &index) const;
    /// The stored highlight ranges (a list of TextRange) that lie inside a text of `length`
    /// UTF-16 units, as (location, length); a range reaching past the end is skipped.
    static QList<QPair<int, int>> visibleHighlights(const QVariant &stored, int length);
    /// How a cell's text shows in `width` pixels: in the base direction of its column's language
    /// (a right-to-left language's values read from the right edge), elided at the end of its
    /// reading order when too long (a key in its middle, so that its end stays in view).
    struct ShownText {
        QString text;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    ShownText shownText(const QString &text, const QString &column, int width, const QFontMetrics &metrics) const;
    /// The base direction of the texts of `column`: right to left for a language written so.
    Qt::LayoutDirection direction(const QString &column) const;
    /// Where the buttons of a cell of `cell` are.
    static QRect translateButtonRect(const QRect &cell);
    static QRect clearButtonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    /// The buttons' tool tips, "translate" and "clear", where the pointer rests on one; elsewhere
    /// the cell's own (a read-only cell's reason).
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHover(const QModelIndex &index);
    void paintText(QPainter *painter, const QRect &rect, const QString &text, const QString &column,
                   const QList<QPair<int, int>> &ranges, const QColor &color, const QFontMetrics &metrics) const;
    void paintRightToLeft(QPainter *painter, const QRect &rect, const ShownText &shown,
                          const QList<QPair<int, int>> &ranges, const QColor &color, const QFontMetrics &metrics) const;
    QList<QPair<int, int>> highlights(const FileValueSet &row, const QString &column, int length) const;

    QPointer<EditorTableModel> m_model;
    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_hover;
    QSet<QPair<QUuid, QString>> m_loading;
    QString m_source;
    /// Each column's direction, found once: painting asks for it at every cell.
    mutable QHash<QString, Qt::LayoutDirection> m_directions;
    QTimer m_spinnerTimer;
    QElapsedTimer m_clock;
};

} // namespace varnolt
