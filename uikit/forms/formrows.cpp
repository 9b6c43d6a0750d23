/*
 * Builds the rows of a form from loaded layouts and hands the user's input to callbacks. Each
 * constructor loads its layout, then looks up the child widgets by name, and then connects signals
 * where the row takes input. The callbacks are tested when a signal fires, so an owner can set
 * them after construction or leave them empty. A row with setField() stores the field and asks the
 * functions of formtypes for its texts and colours.
 */
#include "uikit/forms/formrows.h"

#include "uikit/colorasset.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace varnolt {

FormTitleView::FormTitleView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
}

void FormTitleView::setField(const AppStoreFormTitle &field)
{
    m_field = field;
    m_titleLabel->setText(title(field));
}

FormButtonView::FormButtonView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_button = outlet<QPushButton>(QStringLiteral("button"));
    m_indicator = outlet<QProgressBar>(QStringLiteral("indicator"));
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (action)
            action();
    });
}

void FormButtonView::setField(AppStoreButtonForm field)
{
    m_field = field;
    m_button->setText(title(field));
    applyBezel();
}

void FormButtonView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (isAppearanceChange(event))
        applyBezel();
}

// Runs from setField() and again from changeEvent(): the style sheet holds fixed colour values,
// which would not follow a switch between light and dark by themselves.
void FormButtonView::applyBezel()
{
    // An appearance change can arrive before setField(), when dereferencing the empty optional
    // would be undefined behaviour.
    if (!m_field)
        return;
    // The lightness tested below is the HSL one: a grey of 192 gives about 0.75 and a near-black
    // title, a grey of 128 about 0.50 and a white one.
    const QColor bezel = bezelColor(*m_field).color(this);
    // The title takes whichever of white and near-black stands out more on the bezel.
    const QColor title = bezel.lightnessF() > 0.62 ? QColor(0x1d, 0x1d, 0x1f) : QColor(Qt::white);
    // darker(125) divides the brightness by 1.25, so 200 becomes 160 while pressed. The disabled
    // fill keeps the bezel's RGB at alpha 110 of 255, about 43 percent; it needs HexArgb because
    // plain name() drops the alpha.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                                           " border-radius: 5px; padding: 4px 14px; }"
                                           "QPushButton:pressed { background-color: %3; }"
                                           "QPushButton:disabled { background-color: %4; }")
                                .arg(bezel.name(), title.name(), bezel.darker(125).name(),
                                     QColor(bezel.red(), bezel.green(), bezel.blue(), 110).name(QColor::HexArgb)));
}

FormSegmentView::FormSegmentView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_segmentControl = outlet<SegmentedControl>(QStringLiteral("segmentControl"));
    m_indicator = outlet<QProgressBar>(QStringLiteral("indicator"));
    connect(m_segmentControl, &SegmentedControl::segmentClicked, this, [this](int segment) {
        if (action)
            action(segment);
    });
}

int FormSegmentView::titleWidth() const
{
    return m_titleLabel->minimumWidth();
}

void FormSegmentView::setField(AppStoreSegmentForm field)
{
    m_field = field;
    const QString text = title(field);
    m_titleLabel->setText(text);
    // An empty title, as for localProjectType, hides the label; titleWidth() still reports the
    // minimum width set below.
    m_titleLabel->setHidden(text.isEmpty());
    m_titleLabel->setMinimumWidth(field == AppStoreSegmentForm::localProjectType ? 120 : 80);
    const QStringList labels = segmentTitles(field);
    m_segmentControl->setSegments(labels);
    // Every setField() call goes back to the first segment, so a stored selection has to be
    // applied afterwards.
    if (!labels.isEmpty())
        m_segmentControl->setSelectedSegment(0);
}

FormDatePickerView::FormDatePickerView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_datePicker = outlet<QDateTimeEdit>(QStringLiteral("datePicker"));
    m_indicator = outlet<QProgressBar>(QStringLiteral("indicator"));
    const QDateTime now = QDateTime::currentDateTime();
    if (now.isValid()) {
        // The minimum stays at the moment of construction: a row made at 14:00 still accepts 14:30
        // when it is 15:00.
        m_datePicker->setMinimumDateTime(now);
        m_datePicker->setDateTime(now);
    }
    // Connected after the set-up above: only the user's changes reach the action.
    connect(m_datePicker, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &date) {
        if (action)
            action(date);
    });
}

FormCheckView::FormCheckView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_checkButton = outlet<QCheckBox>(QStringLiteral("checkButton"));
    // QCheckBox emits clicked for a click but not for setChecked(), so setting the box from code
    // does not call checkAction. By then isChecked() already holds the new state.
    connect(m_checkButton, &QCheckBox::clicked, this, [this] {
        if (checkAction)
            checkAction(m_checkButton->isChecked());
    });
    m_checkButton->setChecked(isCheck);
}

FormEditView::FormEditView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_textLabel = outlet<QLabel>(QStringLiteral("textLabel"));
    m_editButton = outlet<QPushButton>(QStringLiteral("editButton"));
    connect(m_editButton, &QPushButton::clicked, this, [this] {
        if (action)
            action();
    });
}

FormRadioButtonsView::FormRadioButtonsView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_stackView = outlet<QBoxLayout>(QStringLiteral("stackView"));
    // Only buttons already in the stack are connected here; one added later would not reach the
    // action.
    for (QAbstractButton *button : radioButtons()) {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // A button without a "tag" property reports 0, since an invalid QVariant converts to
            // 0.
            if (action)
                action(button->property("tag").toInt());
        });
    }
    // Applies the default orientation over whatever direction the loaded layout had.
    setOrientation(m_orientation);
}

QList<QAbstractButton *> FormRadioButtonsView::radioButtons() const
{
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < m_stackView->count(); ++i) {
        // widget() is null for spacers and nested layouts, and the cast passes null through, so
        // only buttons placed directly in the stack are returned, in layout order.
        if (auto *button = qobject_cast<QAbstractButton *>(m_stackView->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void FormRadioButtonsView::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    m_stackView->setDirection(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

} // namespace varnolt
