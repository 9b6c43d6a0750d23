/*
 * Paints the editor table's cells, edits them in place and turns clicks on their hover buttons
 * into calls of the owner's closures. Mouse moves over the viewport set the hovered index;
 * painting, clicks and tool tips then ask the same predicates and rectangles, so a button reacts
 * where it is drawn. A started translation puts row uuid and column into a loading set, which
 * hides the buttons and keeps a timer redrawing the arc until the entry is removed. An edit runs
 * from createEditor through setEditorData to setModelData, which hands the text to onEndEditing
 * and leaves the model alone.
 */
#include "editorui/localizededitorcell.h"

#include "core/extraskeys.h"
#include "editorui/editortablemodel.h"
#include "platform/regex/regex.h"
#include "text/uitext.h"
#include "uikit/imageassets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace varnolt {

namespace {

constexpr int kButtonSize = 18;
constexpr int kButtonGap = 4;
constexpr int kTextInset = 6;
// Name of a dynamic property set on an editor once its text was handed over; setEditorData and
// setModelData both leave such an editor alone.
const char *const kCommitted = "varnoltCommitted";

// One line per cell: line breaks show as spaces, which keeps every UTF-16 offset in place.
QString oneLine(const QString &text)
{
    QString line = text;
    // Replaced one for one and not collapsed: "a\r\nb" becomes "a", two spaces, "b", still four
    // units, so stored ranges can be applied to the result.
    for (QChar &ch : line)
        if (ch == u'\n' || ch == u'\r' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = u' ';
    return line;
}

QColor highlightColor()
{
    QColor yellow(255, 204, 0); // the system yellow
    // Translucent, so the selection or the conflict wash painted before it still shows through.
    yellow.setAlphaF(0.7f);
    return yellow;
}

} // namespace

CellTextEditor::CellTextEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves the focus on instead of putting a tab character into the value.
    setTabChangesFocus(true);
    // Refits at each change of the text, including the setPlainText call that fills the editor.
    connect(this, &QPlainTextEdit::textChanged, this, &CellTextEditor::fitToText);
}

void CellTextEditor::setCellRect(const QRect &cell)
{
    // Kept because later text changes refit against the same cell without a new call from the
    // view.
    m_cell = cell;
    fitToText();
}

void CellTextEditor::fitToText()
{
    // The text can change before the view has placed the editor; without a cell there is no width
    // to wrap at, and setCellRect does the first fit.
    if (m_cell.isNull())
        return;
    // Lines as the editor wraps them at the cell's width, counted without laying out the view.
    const QFontMetrics metrics(font());
    const qreal margin = document()->documentMargin();
    // A cell 200 wide with no frame and a document margin of 4 leaves 192 for the text. The floor
    // of 1 keeps the width positive in a very narrow column.
    const qreal width = std::max<qreal>(1, m_cell.width() - 2 * frameWidth() - 2 * margin);
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font());
        // Takes over the document's wrap mode and direction, so that the count breaks lines as the
        // editor does, also after createEditor has set right to left.
        layout.setTextOption(document()->defaultTextOption());
        layout.beginLayout();
        int blockLines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where this line ends, and the next createLine starts there;
            // without it the block would not be wrapped at the cell's width.
            line.setLineWidth(width);
            ++blockLines;
        }
        layout.endLayout();
        // An empty paragraph still takes up one line in the editor.
        lines += std::max(1, blockLines);
    }
    // Half a line more: the editor scrolls as soon as its last line lacks room for its leading.
    const int wanted = int(std::ceil((lines + 0.5) * metrics.lineSpacing() + 2 * margin)) + 2 * frameWidth();
    const QWidget *area = parentWidget();
    // The space from the cell's top to the parent's bottom, but at least the cell's own height.
    // Without a parent nothing limits the wanted height.
    const int room = std::max(m_cell.height(), area ? area->height() - m_cell.top() : wanted);
    // In a parent 400 high, a cell 30 high at 300 has room for 100, so a wanted 64 is granted; at
    // 370 the room is 30 and the editor stays at the cell's height and scrolls.
    setGeometry(m_cell.x(), m_cell.y(), m_cell.width(), std::max(m_cell.height(), std::min(wanted, room)));
}

void CellTextEditor::keyPressEvent(QKeyEvent *event)
{
    // Both the main and the keypad key are handled here and kept from the base class, which would
    // insert a paragraph.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::AltModifier) {
            // Replaces the selection, if there is one, and grows the editor through textChanged.
            insertPlainText(QStringLiteral("\n"));
        } else {
            Q_EMIT returnPressed();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The view is the delegate's parent and so deletes it. Model and view are held by QPointer, which
// turns null if either is destroyed first; the methods test for that.
LocalizedEditorCell::LocalizedEditorCell(EditorTableModel *model, QAbstractItemView *view)
    : QStyledItemDelegate(view), m_model(model), m_view(view)
{
    m_spinnerTimer.setInterval(50);
    // Loading cells are stored by uuid and identifier, not by index, so their position is looked
    // up at each tick and the spinner follows a row that moves. A cell not found at the moment is
    // skipped but stays in the set.
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        if (!m_view || !m_model)
            return;
        for (const auto &cell : std::as_const(m_loading)) {
            const int r = m_model->rowOf(cell.first);
            const int c = m_model->columnOf(cell.second);
            if (r >= 0 && c >= 0)
                m_view->update(m_model->index(r, c));
        }
    });
    // Started once and shared: the arc's angle comes from this clock alone, so spinners begun at
    // different times turn in step.
    m_clock.start();
    // Without tracking, move events arrive only while a mouse button is held, and hovering would
    // go unnoticed.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

bool LocalizedEditorCell::isLoading(const QUuid &row, const QString &column) const
{
    return m_loading.contains({row, column});
}

void LocalizedEditorCell::startSpinner(const QUuid &row, const QString &column)
{
    // A set, so starting the same cell twice leaves one entry, and a single stopSpinner ends it.
    m_loading.insert({row, column});
    if (!m_spinnerTimer.isActive())
        m_spinnerTimer.start();
    if (m_view && m_model)
        m_view->update(m_model->index(m_model->rowOf(row), m_model->columnOf(column)));
}

void LocalizedEditorCell::stopSpinner(const QUuid &row, const QString &column)
{
    // Stopping a cell that is not loading does nothing, so callers need not check first.
    if (!m_loading.remove({row, column}))
        return;
    // The timer is shared by the loading cells and may stop only with the last of them.
    if (m_loading.isEmpty())
        m_spinnerTimer.stop();
    if (m_view && m_model)
        m_view->update(m_model->index(m_model->rowOf(row), m_model->columnOf(column)));
}

void LocalizedEditorCell::stopSpinners(const QUuid &row)
{
    // Gathered first because stopSpinner removes from m_loading, which must not change while it is
    // being iterated.
    QList<QPair<QUuid, QString>> cells;
    for (const auto &cell : std::as_const(m_loading))
        if (cell.first == row)
            cells.append(cell);
    for (const auto &cell : cells)
        stopSpinner(cell.first, cell.second);
}

void LocalizedEditorCell::refreshSourceLanguage()
{
    // With no closure set the source is empty, and offersTranslate then accepts each language
    // column.
    m_source = sourceLanguage ? sourceLanguage() : QString();
}

bool LocalizedEditorCell::offersTranslate(const QString &column) const
{
    if (column.isEmpty() || column == EditorColumns::comment)
        return false;
    if (column == EditorColumns::key)
        return true;
    // Compares with the code read at the last refreshSourceLanguage; a changed setting takes
    // effect at the next refresh, which a move to another cell also brings.
    return column != m_source;
}

bool LocalizedEditorCell::showsTranslate(const QModelIndex &index) const
{
    // Tied to the hovered cell, so at most one cell of the table shows buttons at a time.
    if (!index.isValid() || index != QModelIndex(m_hover) || !m_model)
        return false;
    const QString column = m_model->identifierAt(index.column());
    const FileValueSetPtr row = m_model->rowAt(index.row());
    // A loading cell shows no button, which also prevents a second start by another click. The
    // read-only test covers language columns; a key cell offers the button even when it has a
    // read-only reason.
    return row && offersTranslate(column) && !isLoading(row->uuid, column)
        && (column == EditorColumns::key || m_model->readOnlyReason(*row, column).isEmpty());
}

bool LocalizedEditorCell::showsClear(const QModelIndex &index) const
{
    // Builds on showsTranslate, whose true result also guarantees that m_model is set here, and so
    // the clear button vanishes with the other one while the cell loads.
    return showsTranslate(index) && m_model->identifierAt(index.column()) == EditorColumns::key;
}

QRect LocalizedEditorCell::translateButtonRect(const QRect &cell)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a cell from 0 to 199 the button
    // covers 178 to 195, with 4 pixels free at its right.
    return QRect(cell.right() - kButtonGap - kButtonSize + 1, cell.center().y() - kButtonSize / 2, kButtonSize,
                 kButtonSize);
}

QRect LocalizedEditorCell::clearButtonRect(const QRect &cell)
{
    // One button and one gap further left: 156 to 173 in a cell from 0 to 199.
    return translateButtonRect(cell).translated(-(kButtonSize + kButtonGap), 0);
}

QList<QPair<int, int>> LocalizedEditorCell::highlights(const FileValueSet &row, const QString &column,
                                                       int length) const
{
    // Stays invalid when a language column has no value in this row, and visibleHighlights turns
    // that into an empty list.
    QVariant stored;
    if (column == EditorColumns::key) {
        stored = row.extras.value(ExtrasKey::keyRange);
    } else if (column == EditorColumns::comment) {
        stored = row.extras.value(ExtrasKey::commentRange);
    } else {
        // Key and comment ranges hang on the row, a language's ranges on its own value; the first
        // value with the column's code counts.
        for (const FileLineValuePtr &value : row.values) {
            if (value->language.code() == column) {
                stored = value->extras.value(ExtrasKey::valueRange);
                break;
            }
        }
    }
    return visibleHighlights(stored, length);
}

QList<QPair<int, int>> LocalizedEditorCell::visibleHighlights(const QVariant &stored, int length)
{
    QList<QPair<int, int>> out;
    if (!stored.isValid())
        return out;
    // For a text of 10 units the range (7, 3) ends at 10 and is kept, while (8, 3) would end at 11
    // and is dropped whole, not shortened.
    for (const TextRange &range : stored.value<QList<TextRange>>()) {
        // A range from an older text may reach past this one: it is skipped, the others stay.
        if (range.location < 0 || range.length <= 0 || range.location + range.length > length)
            continue;
        out.append({int(range.location), int(range.length)});
    }
    return out;
}

Qt::LayoutDirection LocalizedEditorCell::direction(const QString &column) const
{
    if (column.isEmpty() || column == EditorColumns::key || column == EditorColumns::comment)
        return Qt::LeftToRight;
    auto it = m_directions.constFind(column);
    if (it == m_directions.constEnd()) {
        // Qt's own locale data, whatever the machine's locale.
        QString name = column;
        // Builds the underscore form that QLocale names use: "ar-EG" becomes "ar_EG", which reads
        // right to left. A name QLocale does not know falls back to the C locale, so left to
        // right.
        name.replace(u'-', u'_');
        it = m_directions.insert(column, QLocale(name).textDirection() == Qt::RightToLeft ? Qt::RightToLeft
                                                                                           : Qt::LeftToRight);
    }
    return *it;
}

LocalizedEditorCell::ShownText LocalizedEditorCell::shownText(const QString &text, const QString &column, int width,
                                                              const QFontMetrics &metrics) const
{
    ShownText shown;
    shown.direction = direction(column);
    shown.alignment = shown.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    shown.text = oneLine(text);
    // A line that fits is returned whole; paintText compares its result with the full line to
    // learn whether anything was cut.
    if (metrics.horizontalAdvance(shown.text) <= width)
        return shown;
    // A right-to-left text cut at its logical end loses its last words, at the left edge where
    // its reading ends; the ellipsis takes the paragraph's direction and stands there.
    const Qt::TextElideMode elide = column == EditorColumns::key ? Qt::ElideMiddle : Qt::ElideRight;
    shown.text = metrics.elidedText(shown.text, elide, width);
    return shown;
}

void LocalizedEditorCell::paintText(QPainter *painter, const QRect &rect, const QString &text, const QString &column,
                                    const QList<QPair<int, int>> &ranges, const QColor &color,
                                    const QFontMetrics &metrics) const
{
    const ShownText shown = shownText(text, column, rect.width(), metrics);
    if (shown.direction == Qt::RightToLeft) {
        paintRightToLeft(painter, rect, shown, ranges, color, metrics);
        return;
    }
    const QString &elided = shown.text;
    // The ranges count units of the full line, so it is needed beside the elided text to place
    // them.
    const QString shownLine = oneLine(text);
    const bool fits = elided == shownLine;
    const Qt::TextElideMode elide = column == EditorColumns::key ? Qt::ElideMiddle : Qt::ElideRight;
    // The matches' backgrounds go under the text; a match that runs past the cell is cut off
    // at its edge, as the text is.
    if (!ranges.isEmpty()) {
        const QColor yellow = highlightColor();
        const int top = rect.center().y() - metrics.height() / 2;
        // Colours one stretch of `line`, placed by the width of the text before it. A length of
        // zero or less draws nothing, which the middle-cut case below relies on for parts of a
        // match that did not survive.
        auto fill = [&](const QString &line, qsizetype from, qsizetype length) {
            const int x = rect.left() + metrics.horizontalAdvance(line.left(from));
            if (length <= 0 || x >= rect.right())
                return;
            const int width = metrics.horizontalAdvance(line.mid(from, length));
            painter->fillRect(QRect(x, top, std::min(width, rect.right() - x + 1), metrics.height()), yellow);
        };
        // Cut at the right, the visible characters keep their offsets, so the full line can be
        // measured; a match reaching under the ellipsis is coloured there too.
        if (fits || elide == Qt::ElideRight) {
            for (const auto &range : ranges)
                fill(shownLine, range.first, range.second);
        } else {
            // Cut in the middle: the characters before the ellipsis keep their offsets, those
            // after it move by what was cut; a match in the cut part shows where it survives.
            qsizetype head = 0;
            // Counts the leading units both lines share. For "abcdefghijklmnopqrst" shown as
            // "abcde…pqrst", head is 5.
            while (head < elided.size() && head < shownLine.size() && elided[head] == shownLine[head])
                ++head;
            qsizetype tail = 0;
            // Counts the shared units at the end, stopping short of the head so that no unit
            // belongs to both. In the same example tail is 5, tailStart 15 and shift 11 - 20 = -9.
            while (tail < elided.size() - head && tail < shownLine.size() - head
                   && elided[elided.size() - 1 - tail] == shownLine[shownLine.size() - 1 - tail])
                ++tail;
            const qsizetype tailStart = shownLine.size() - tail;
            const qsizetype shift = elided.size() - shownLine.size();
            // With those numbers a match from 3 to 17 is drawn as 3 to 5 before the ellipsis and,
            // from 15 moved to 6, as two units after it. A match from 8 to 11 yields negative
            // lengths twice and is not drawn.
            for (const auto &range : ranges) {
                const qsizetype begin = range.first;
                const qsizetype end = range.first + range.second;
                fill(elided, begin, std::min(end, head) - begin);
                const qsizetype from = std::max(begin, tailStart);
                fill(elided, from + shift, end - from);
            }
        }
    }
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

void LocalizedEditorCell::paintRightToLeft(QPainter *painter, const QRect &rect, const ShownText &shown,
                                           const QList<QPair<int, int>> &ranges, const QColor &color,
                                           const QFontMetrics &metrics) const
{
    // Laid out once, right to left from the cell's right edge; the matches' backgrounds follow
    // the glyphs wherever the bidirectional order puts them.
    QTextLayout layout(shown.text, painter->font());
    QTextOption option(shown.alignment);
    // Set explicitly, so that a value beginning with a Latin word or a digit is still laid out
    // from the right.
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // The alignment works within this width: it is what pushes the text to the cell's right
        // edge.
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (!line.isValid())
        return;
    // Centres the line vertically. Positions from cursorToX are relative to the layout, so the
    // origin is added to them below.
    const QPointF origin(rect.left(), rect.center().y() - line.height() / 2.0);
    if (!ranges.isEmpty()) {
        const QColor yellow = highlightColor();
        const int top = rect.center().y() - metrics.height() / 2;
        for (const auto &range : ranges) {
            // The elided text keeps the logical head: a match past it is cut at the ellipsis.
            const int begin = std::min<int>(range.first, int(shown.text.size()));
            const int end = std::min<int>(range.first + range.second, int(shown.text.size()));
            if (end <= begin)
                continue;
            // In a right-to-left run the end of a match lies left of its beginning, hence the min
            // and max below: with the cell at 10, a = 120 and b = 90 give a band from 100 to 130.
            const qreal a = line.cursorToX(begin);
            const qreal b = line.cursorToX(end);
            // Rounded outward to cover partly filled pixels, then limited to the cell by hand,
            // because the clip is set only after the backgrounds.
            const int left = std::max(rect.left(), int(std::floor(origin.x() + std::min(a, b))));
            const int right = std::min(rect.right() + 1, int(std::ceil(origin.x() + std::max(a, b))));
            if (right > left)
                painter->fillRect(QRect(left, top, right - left, metrics.height()), yellow);
        }
    }
    // The painter goes on to other cells, so pen and clip must be restored. The new clip is
    // intersected with the present one, so it cannot widen what the view allows.
    painter->save();
    painter->setPen(color);
    painter->setClipRect(rect, Qt::IntersectClip);
    layout.draw(painter, origin);
    painter->restore();
}

void LocalizedEditorCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Painted directly rather than through the style's item panel: thousands of cells go by
    // while scrolling.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    // Layers go from back to front: row background, conflict mark, read-only grey, match
    // highlights, text, then buttons or spinner. A fill moved further down would cover what was
    // drawn before it.
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    else if (option.features & QStyleOptionViewItem::Alternate)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::AlternateBase));

    // With no model or no row at this index, the background alone is painted.
    const FileValueSetPtr row = m_model ? m_model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    // An edit its file changed too: marked until the user chooses.
    if (index.data(EditorTableModel::ConflictRole).toBool()) {
        QColor mark(QStringLiteral("#e8590c"));
        // The wash is left out on a selected cell so its highlight stays readable; the 3 pixel bar
        // at the left marks the conflict in both cases.
        if (!selected) {
            QColor wash = mark;
            wash.setAlpha(48);
            painter->fillRect(option.rect, wash);
        }
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), mark);
    }
    const QString column = m_model->identifierAt(index.column());
    const QString text = EditorTableModel::cellText(*row, column);
    // Cells that cannot be edited are greyed; the tool tip says why.
    const bool readOnly = !m_model->readOnlyReason(*row, column).isEmpty();
    if (readOnly && !selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Disabled, QPalette::Window));
    // The emptiness test comes first because this runs for each painted cell, and it spares
    // building a lookup key when nothing loads.
    const bool loading = !m_loading.isEmpty() && isLoading(row->uuid, column);
    const bool hovered = index == QModelIndex(m_hover);
    const bool translate = hovered && showsTranslate(index);
    const bool clear = hovered && showsClear(index);

    // For a cell from 0 to 199 the text runs from 6 to 193, to 174 beside the translate button or
    // spinner, and to 152 when the clear button shows as well.
    QRect textRect = option.rect.adjusted(kTextInset, 0, -kTextInset, 0);
    if (translate || loading)
        textRect.setRight(translateButtonRect(option.rect).left() - kButtonGap);
    if (clear)
        textRect.setRight(clearButtonRect(option.rect).left() - kButtonGap);
    // Selection wins over read-only, as the grey background is not painted on a selected cell
    // either.
    const QColor color = selected   ? option.palette.color(group, QPalette::HighlightedText)
                         : readOnly ? option.palette.color(QPalette::Disabled, QPalette::Text)
                                    : option.palette.color(group, QPalette::Text);
    // A key keeps its end in view: the rows of one entry differ only there (".one", ".other").
    paintText(painter, textRect, text, column, highlights(*row, column, int(text.size())), color, option.fontMetrics);

    if (translate)
        imageAsset(u"play.circle").paint(painter, translateButtonRect(option.rect));
    if (clear)
        imageAsset(u"minus.circle").paint(painter, clearButtonRect(option.rect));
    if (loading) {
        // Takes the place of the translate button, which showsTranslate withholds while the cell
        // loads, so the two do not overlap.
        const QRect r = translateButtonRect(option.rect).adjusted(2, 2, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(option.palette.color(group, QPalette::Mid), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        // drawArc counts in sixteenths of a degree. At 1000 ms the angle is 250 degrees, or 4000;
        // a turn takes 360 * 4 = 1440 ms. The minus sign below makes the arc turn clockwise.
        const int start = int((m_clock.elapsed() / 4) % 360) * 16;
        painter->drawArc(r, -start, 270 * 16);
        painter->restore();
    }
}

QSize LocalizedEditorCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Asked only when a column is fitted to its content: the whole text on one line, with room
    // for the buttons the pointer brings, so that hovering cuts none of it.
    const FileValueSetPtr row = m_model ? m_model->rowAt(index.row()) : nullptr;
    if (!row)
        return QSize(option.rect.width(), rowHeight);
    const QString column = m_model->identifierAt(index.column());
    // A text 120 wide gives 132 with both insets, 154 in a language column that offers translation
    // and 176 in the key column, which has two buttons.
    int width = option.fontMetrics.horizontalAdvance(oneLine(EditorTableModel::cellText(*row, column))) + 2 * kTextInset;
    if (offersTranslate(column))
        width += kButtonSize + kButtonGap;
    if (column == EditorColumns::key)
        width += kButtonSize + kButtonGap;
    return QSize(width, rowHeight);
}

QWidget *LocalizedEditorCell::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    Q_UNUSED(option);
    auto *editor = new CellTextEditor(parent);
    if (m_model && direction(m_model->identifierAt(index.column())) == Qt::RightToLeft) {
        // Typed and shown from the right edge, as the cell shows it; the scroll bar goes left.
        editor->setLayoutDirection(Qt::RightToLeft);
        QTextOption text = editor->document()->defaultTextOption();
        text.setTextDirection(Qt::RightToLeft);
        text.setAlignment(Qt::AlignRight);
        editor->document()->setDefaultTextOption(text);
    }
    // The method is const, but the two signals emitted from the lambda are not. Having the
    // delegate as context ends the connection with it, as the editor's destruction also does.
    auto *self = const_cast<LocalizedEditorCell *>(this);
    connect(editor, &CellTextEditor::returnPressed, self, [self, editor] {
        // Committing must come before closing: the view answers commitData by calling
        // setModelData, which still needs the editor and its text.
        Q_EMIT self->commitData(editor);
        Q_EMIT self->closeEditor(editor, QAbstractItemDelegate::NoHint);
    });
    return editor;
}

void LocalizedEditorCell::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *text = qobject_cast<CellTextEditor *>(editor)) {
        // The view may call this again when the cell's data changes; once committed, the editor's
        // text is not loaded anew.
        if (text->property(kCommitted).toBool())
            return;
        text->setPlainText(index.data(Qt::EditRole).toString());
        // With the whole text selected, typing replaces it.
        text->selectAll();
    }
}

void LocalizedEditorCell::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    Q_UNUSED(model);
    auto *text = qobject_cast<CellTextEditor *>(editor);
    // Return and the loss of focus that follows it both commit: the edit is handed over once.
    if (!text || text->property(kCommitted).toBool() || !m_model)
        return;
    // Set before the closure runs, so that a loss of focus caused by the closure itself finds the
    // edit already handed over.
    text->setProperty(kCommitted, true);
    const FileValueSetPtr row = m_model->rowAt(index.row());
    // If the row is gone by now, the edit is dropped and the closure is not called.
    if (row && onEndEditing)
        onEndEditing(row, m_model->identifierAt(index.column()), text->toPlainText());
}

void LocalizedEditorCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    Q_UNUSED(index);
    if (auto *text = qobject_cast<CellTextEditor *>(editor))
        text->setCellRect(option.rect);
    else
        editor->setGeometry(option.rect);
}

bool LocalizedEditorCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    const auto type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick) &&
        m_model) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        const bool hitTranslate = showsTranslate(index) && translateButtonRect(option.rect).contains(pos);
        const bool hitClear = showsClear(index) && clearButtonRect(option.rect).contains(pos);
        if (hitTranslate || hitClear) {
            // The action waits for the left button's release. Presses, double clicks and other
            // buttons over a hover button are consumed without effect, so a double click there
            // does not open the editor.
            if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
                const FileValueSetPtr row = m_model->rowAt(index.row());
                const QString column = m_model->identifierAt(index.column());
                const QString text = index.data(Qt::DisplayRole).toString();
                if (row && hitTranslate) {
                    // Started before the closure, so that one which finishes at once can already
                    // call stopSpinner. The cell stays loading until stopSpinner or stopSpinners
                    // is called for it.
                    startSpinner(row->uuid, column);
                    if (onTranslate)
                        onTranslate(row, column, text);
                } else if (row && onClear) {
                    onClear(row, column, text);
                }
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool LocalizedEditorCell::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && m_model) {
        const QRect translate = translateButtonRect(option.rect);
        const QRect clear = clearButtonRect(option.rect);
        QString tip;
        QRect over;
        // Asks the predicates as well as the rectangles, because the button areas exist in each
        // cell while the buttons show in the hovered one.
        if (showsTranslate(index) && translate.contains(event->pos())) {
            tip = UIText::text(u"translate");
            over = translate;
        } else if (showsClear(index) && clear.contains(event->pos())) {
            tip = UIText::text(u"clear");
            over = clear;
        }
        if (!tip.isEmpty()) {
            // Given the button's rectangle, the tip disappears when the pointer leaves the button,
            // even within the same cell.
            QToolTip::showText(event->globalPos(), tip, view->viewport(), over);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void LocalizedEditorCell::setHover(const QModelIndex &index)
{
    // Moves within one cell end here, so they cause neither a repaint nor another read of the
    // source language.
    if (QModelIndex(m_hover) == index)
        return;
    // Remembered before m_hover is overwritten: the old cell needs a repaint to lose its buttons,
    // the new one to gain them.
    const QModelIndex old = m_hover;
    m_hover = index;
    refreshSourceLanguage();
    if (m_view) {
        if (old.isValid())
            m_view->update(old);
        if (index.isValid())
            m_view->update(index);
    }
}

bool LocalizedEditorCell::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport()) {
        // Over an empty part of the viewport indexAt gives an invalid index, which clears the
        // hover just as leaving does.
        if (event->type() == QEvent::MouseMove)
            setHover(m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
        else if (event->type() == QEvent::Leave)
            setHover({});
    }
    // Passed on in each case: the view also installs the delegate as filter on its open editors,
    // and the base class handles Escape and the loss of focus there.
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace varnolt
