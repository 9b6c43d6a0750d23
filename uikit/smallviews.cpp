#include "uikit/smallviews.h"

#include "text/uitext.h"
#include "uikit/layer.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextDocument>
#include <QtMath>

namespace varnolt {

StaticTextView::StaticTextView(QWidget *parent) : QTextEdit(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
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
    return m_editing ? m_editor->toPlainText() : m_label->text();
}

void EditableTextField::setText(const QString &text)
{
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
    const int height = qMin(qCeil(measure.size().height()), maximumHeight);
    return QSize(m_label->sizeHint().width(), qMax(height, minimumHeight));
}

QSize EditableTextField::minimumSizeHint() const
{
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
    m_editing = true;
    m_editor->setPlainText(m_label->text());
    m_stack->setCurrentWidget(m_editor);
    m_editor->selectAll();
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
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    applyLoadingState();
    m_boxView->setBackgroundColor(ColorName::systemMask.dynamicColor());
}

void MaskLoading::setLoading(bool loading)
{
    m_isLoading = loading;
    applyLoadingState();
}

void MaskLoading::applyLoadingState()
{
    auto *opacity = static_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (m_isLoading) {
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
