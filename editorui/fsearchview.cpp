/*
 * Provides the find bar, its search field with a match count, and access to the match ranges kept
 * in the extras of rows and values. The field reports when a search begins and ends, judged by
 * whether it holds text. The bar hands button clicks to the callbacks lAction, rAction and
 * doneAction. A new count or enabled state reaches the widgets through updateCountLabel and
 * updateButtonsEnabled.
 */
#include "editorui/fsearchview.h"

#include "core/extraskeys.h"
#include "text/uitext.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>

namespace varnolt {

namespace {

// Reading can write: if the entry is missing or of another type, an empty list is stored under the
// key, replacing what was there. That is why the callers take their row or value by non-const
// reference.
QList<TextRange> rangesIn(Extras &extras, const QString &key)
{
    const QVariant stored = extras.value(key);
    // Convertibility alone would also admit other types, so the stored type must match exactly.
    if (stored.isValid() && stored.canConvert<QList<TextRange>>() &&
        stored.metaType() == QMetaType::fromType<QList<TextRange>>())
        return stored.value<QList<TextRange>>();
    extras.insert(key, QVariant::fromValue(QList<TextRange>{}));
    return {};
}

} // namespace

QList<TextRange> keyRange(FileValueSet &row)
{
    return rangesIn(row.extras, ExtrasKey::keyRange);
}

QList<TextRange> commentRange(FileValueSet &row)
{
    return rangesIn(row.extras, ExtrasKey::commentRange);
}

QList<TextRange> valueRange(FileLineValue &value)
{
    return rangesIn(value.extras, ExtrasKey::valueRange);
}

CountSearchField::CountSearchField(QWidget *parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    m_labelResultCount = new QLabel(this);
    m_labelResultCount->setObjectName(QStringLiteral("labelResultCount"));
    QFont font = m_labelResultCount->font();
    font.setPixelSize(12);
    m_labelResultCount->setFont(font);
    m_labelResultCount->setForegroundRole(QPalette::PlaceholderText);
    // The label lies on top of the field, so clicks on it have to pass through to the text.
    m_labelResultCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the change between empty and filled counts: typing "a" and then "b" emits
    // searchingStarted once, and clearing the field emits searchingEnded once.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.isEmpty() && !m_searching) {
            m_searching = true;
            Q_EMIT searchingStarted();
        } else if (text.isEmpty() && m_searching) {
            m_searching = false;
            Q_EMIT searchingEnded();
        }
    });
    updateCountLabel();
}

// No layout manages the label, so it is placed again at each new size.
void CountSearchField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    updateCountLabel();
}

void CountSearchField::updateCountLabel()
{
    m_labelResultCount->setText(count == 0 ? QString()
                                           : QString::number(count) + u' ' + UIText::text(u"matches"));
    // The size must be settled first, because position and margin derive from it. In a field 300
    // wide, a label 70 wide starts at 200 and the text keeps a right margin of 78.
    m_labelResultCount->adjustSize();
    // 30 points inside the right edge, centred vertically (the clear button sits to its right).
    m_labelResultCount->move(width() - 30 - m_labelResultCount->width(),
                             (height() - m_labelResultCount->height()) / 2);
    setTextMargins(0, 0, count == 0 ? 0 : m_labelResultCount->width() + 8, 0);
}

FSearchView::FSearchView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // All four outlets must be found, as the pointers are used unchecked from here on.
    m_textField = outlet<CountSearchField>(QStringLiteral("textField"));
    m_leftButton = outlet<QAbstractButton>(QStringLiteral("leftButton"));
    m_rightButton = outlet<QAbstractButton>(QStringLiteral("rightButton"));
    m_doneButton = outlet<QAbstractButton>(QStringLiteral("doneButton"));
    // Room for a search of some thirty characters beside a four-figure count and the clear
    // button; the field takes more of a wider bar.
    const QString sample = QStringLiteral("Das Bildschirmfoto konnte nicht ");
    const int countRoom = QFontMetrics(m_textField->labelResultCount()->font())
                              .horizontalAdvance(QStringLiteral("0000 ") + UIText::text(u"matches"));
    // The 8 and 30 repeat the label's gap and right inset in updateCountLabel; change them
    // together.
    m_textField->setMinimumWidth(m_textField->fontMetrics().horizontalAdvance(sample) + countRoom + 8 + 30 + 24);
    m_textField->setSizePolicy(QSizePolicy::Expanding, m_textField->sizePolicy().verticalPolicy());
    m_textField->setMaximumWidth(2 * m_textField->minimumWidth());
    // The callbacks are tested at each click, so they may be set after construction, and an unset
    // one does nothing.
    connect(m_leftButton, &QAbstractButton::clicked, this, [this] {
        if (lAction)
            lAction();
    });
    connect(m_rightButton, &QAbstractButton::clicked, this, [this] {
        if (rAction)
            rAction();
    });
    connect(m_doneButton, &QAbstractButton::clicked, this, [this] {
        if (doneAction)
            doneAction();
    });
    m_leftButton->setToolTip(UIText::text(u"find_previous"));
    m_rightButton->setToolTip(UIText::text(u"find_next"));
    m_doneButton->setText(UIText::text(u"find_done"));
    updateButtonsEnabled();
}

// Both step buttons share one flag; the done button is left alone, so the bar can still be closed.
void FSearchView::updateButtonsEnabled()
{
    m_leftButton->setEnabled(isButtonsEnable);
    m_rightButton->setEnabled(isButtonsEnable);
}

} // namespace varnolt
