/*
 * Implements small widgets and a helper that positions windows. The labels and the editable field
 * compute their own size hints and tell their layout when these change. The editable field
 * switches between a label and an editor, with one flag deciding which of them holds the current
 * text. Widgets built from a Designer file load it first and then fetch their child pointers,
 * which their later calls use unchecked.
 */
#include "uikit/smallviews.h"

#include "text/uitext.h"
#include "uikit/layer.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QPlainTextEdit>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextDocument>
#include <QtMath>

namespace varnolt {

void placeCentred(QWidget *window, const QWidget *anchor)
{
    // The anchor counts only if its window is another one and visible; otherwise the window is
    // centred on its screen.
    const QWidget *over = anchor && anchor->window() != window && anchor->window()->isVisible() ? anchor->window() : nullptr;
    QScreen *screen = over ? over->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame's margins are known once the window was shown; before, the inner size stands in.
    // A window is made at least as large as its layout needs when it is shown.
    window->ensurePolished();
    // Brings the layout up to date first, so that the minimum size hint below reflects the present
    // contents.
    if (window->layout())
        window->layout()->activate();
    const QSize inner = window->size().expandedTo(window->minimumSizeHint());
    if (inner != window->size())
        window->resize(inner);
    // Before its first showing a window has no frame yet: it will get one like its anchor's.
    QSize decoration = window->frameGeometry().size() - window->size();
    if (decoration.isEmpty() && over)
        decoration = over->frameGeometry().size() - over->size();
    // Negative differences are raised to zero, so the frame cannot make the outer size smaller
    // than the inner one.
    const QSize outer = inner + decoration.expandedTo(QSize(0, 0));
    const QPoint centre = over ? over->frameGeometry().center() : available.center();
    QPoint topLeft(centre.x() - outer.width() / 2, centre.y() - outer.height() / 2);
    // QRect::right() is left + width - 1, hence the + 1: on 0 to 999, a frame 300 wide may start
    // at 700 at most. The inner max keeps the upper limit from falling below the lower one, which
    // std::clamp requires; a frame wider than the screen then starts at its left edge.
    topLeft.setX(std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - outer.width() + 1)));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - outer.height() + 1)));
    window->move(topLeft);
}

ElidingLabel::ElidingLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text keeps markup from being interpreted, so the widths measured from the raw string
    // fit what is drawn.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString &text)
{
    m_fullText = text;
    elide();
    // The hints depend on the full text, so the layout must be told even if the visible text
    // stayed the same.
    updateGeometry();
}

int ElidingLabel::fullWidth() const
{
    const QMargins margins = contentsMargins();
    // One pixel spare: advances are rounded, and the ellipsis must not come from that.
    return fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right() + 2 * margin() + 1;
}

QSize ElidingLabel::sizeHint() const
{
    // The width comes from the full text, not the shown one; otherwise eliding would shrink the
    // hint and the label could not grow back.
    return {fullWidth(), QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Two characters and an ellipsis are the least to remain readable. A text such as "Ok" is
    // narrower than that, so the smaller of both widths is taken.
    const int few = fontMetrics().horizontalAdvance(m_fullText.left(2) + QChar(0x2026));
    return {std::min(fullWidth(), few + margins.left() + margins.right() + 2 * margin()), QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidingLabel::elide()
{
    const int room = contentsRect().width() - 2 * margin();
    const QFontMetrics metrics = fontMetrics();
    const QString shown = metrics.horizontalAdvance(m_fullText) <= room
                              ? m_fullText
                              : metrics.elidedText(m_fullText, Qt::ElideRight, std::max(0, room));
    // Setting the text makes QLabel update its geometry, so an unchanged result is not set again
    // on each resize.
    if (shown != QLabel::text())
        QLabel::setText(shown);
}

StaticTextView::StaticTextView(QWidget *parent) : QTextEdit(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Mouse transparency does not cover the keyboard; without this, Tab could still move the focus
    // here.
    setFocusPolicy(Qt::NoFocus);
}

EditableTextField::EditableTextField(QWidget *parent)
    : QWidget(parent), m_label(new QLabel), m_editor(new QPlainTextEdit), m_stack(new QStackedLayout(this))
{
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents); // the field sees every click
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Must equal the margin of the measuring document in sizeHint(), or the height would not fit
    // the text.
    m_editor->document()->setDocumentMargin(0);
    m_editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored); // the field decides its size
    m_editor->installEventFilter(this);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_editing)
            updateGeometry(); // grows and shrinks with the text as the user types
    });
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSizeConstraint(QLayout::SetNoConstraint);
    m_stack->addWidget(m_label);
    m_stack->addWidget(m_editor);
}

QString EditableTextField::text() const
{
    // During an edit the label still holds the old text, so the editor is the one to ask.
    return m_editing ? m_editor->toPlainText() : m_label->text();
}

void EditableTextField::setText(const QString &text)
{
    // An edit in progress goes on with the new text; `onEndEditing` is not called from here.
    m_label->setText(text);
    if (m_editing)
        m_editor->setPlainText(text);
    updateGeometry();
}

QSize EditableTextField::sizeHint() const
{
    if (!m_editing)
        return m_label->sizeHint();
    // Laid out as the editor lays it out (fallback fonts of CJK and emoji included), wrapped at
    // the width less 4 and measured within the maximum height.
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(m_editor->font());
    measure.setPlainText(m_editor->toPlainText());
    measure.setTextWidth(qMax(1, width() - 4));
    // A text measuring 350 high gives 300, one measuring 12 gives 16. The width stays that of the
    // label, whose text does not change while the user types.
    const int height = qMin(qCeil(measure.size().height()), maximumHeight);
    return QSize(m_label->sizeHint().width(), qMax(height, minimumHeight));
}

QSize EditableTextField::minimumSizeHint() const
{
    // No minimum width while editing, but the full height, so that a layout does not squeeze the
    // text being typed.
    return m_editing ? QSize(0, sizeHint().height()) : m_label->minimumSizeHint();
}

void EditableTextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_editing) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    beginEditing();
    event->accept();
}

void EditableTextField::beginEditing()
{
    // Set before the editor is filled, so that the resulting textChanged and size hints already
    // count as editing.
    m_editing = true;
    m_editor->setPlainText(m_label->text());
    m_stack->setCurrentWidget(m_editor);
    m_editor->selectAll();
    // Comes after the page switch, because a hidden widget cannot take the focus at once.
    m_editor->setFocus(Qt::MouseFocusReason);
    updateGeometry();
}

void EditableTextField::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false; // first: hiding the editor takes its focus, which comes back here
    const QString text = m_editor->toPlainText();
    m_label->setText(text);
    m_stack->setCurrentWidget(m_label);
    updateGeometry();
    // Called last, when label, page and flag agree again, so the handler may call text() or
    // setText().
    if (onEndEditing)
        onEndEditing(text);
}

bool EditableTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && m_editing) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (key->modifiers() & Qt::AltModifier)
                    m_editor->insertPlainText(QStringLiteral("\n"));
                else
                    endEditing();
                // Consumes the key, or the editor would add its own line break. A focus loss is
                // passed on instead, so the editor can still react to it.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            endEditing();
        }
    }
    return QWidget::eventFilter(watched, event);
}

BoxView::BoxView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_box = outlet<QFrame>(QStringLiteral("box"));
}

DynamicColor BoxView::backgroundColor() const
{
    return backColor(m_box);
}

void BoxView::setBackgroundColor(const DynamicColor &color)
{
    setBackColor(m_box, color);
}

MaskLoading::MaskLoading(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_indicator = outlet<QProgressBar>(QStringLiteral("indicator"));
    m_maskButton = outlet<QPushButton>(QStringLiteral("maskButton"));
    m_boxView = outlet<BoxView>(QStringLiteral("boxView"));
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents); // its clicks go to the mask button
    // Must be in place before applyLoadingState(), which casts graphicsEffect() without a null
    // check; replacing it with another kind of effect would break that cast. The widget owns it.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    applyLoadingState();
    m_boxView->setBackgroundColor(ColorName::systemMask.dynamicColor());
}

void MaskLoading::setLoading(bool loading)
{
    m_isLoading = loading;
    // Runs even if the state is unchanged, which does no harm since it only sets fixed values.
    applyLoadingState();
}

void MaskLoading::applyLoadingState()
{
    auto *opacity = static_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (m_isLoading) {
        // Mouse transparency would not stop the keyboard, so the button is also disabled while
        // nothing loads.
        m_maskButton->setEnabled(true);
        m_indicator->setRange(0, 0); // a busy indicator animates while its range is empty
        opacity->setOpacity(1);
    } else {
        m_indicator->setRange(0, 1);
        opacity->setOpacity(0);
        m_maskButton->setEnabled(false);
    }
    // Invisible is not enough in Qt: the covered widgets get the clicks only if the mask takes none.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_isLoading);
}

HelpButtonView::HelpButtonView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_helpButton = outlet<QAbstractButton>(QStringLiteral("helpButton"));
    m_helpButton->setToolTip(UIText::text(u"tutorial"));
}

HyperlinkTextField::HyperlinkTextField(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor); // a widget's cursor covers all of it, whatever its size
}

} // namespace varnolt
