/*
 * A row of checkable buttons in which at most one is checked. Each button's id in the group is its
 * position in the row, so the group's own lookups and its idClicked signal speak in segment
 * numbers directly. The group holds the selection; no separate copy is kept.
 */
#include "uikit/forms/segmentedcontrol.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace varnolt {

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_layout(new QHBoxLayout(this))
{
    m_group->setExclusive(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Clicks, never toggles: a selection made in code must not look like the user's.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::segmentClicked);
}

void SegmentedControl::setSegments(const QStringList &labels)
{
    // Deleting a button also takes it out of the layout, and the checked one goes too, so nothing
    // is selected afterwards.
    for (QAbstractButton *button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    for (int i = 0; i < labels.size(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(labels[i]);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(64);
        // The id is the index: with three labels, a click on the second reports 1.
        m_group->addButton(button, i);
        m_layout->addWidget(button);
    }
}

int SegmentedControl::segmentCount() const
{
    return int(m_group->buttons().size());
}

QString SegmentedControl::label(int segment) const
{
    const QAbstractButton *button = segmentButton(segment);
    return button ? button->text() : QString();
}

int SegmentedControl::selectedSegment() const
{
    return m_group->checkedId();
}

void SegmentedControl::setSelectedSegment(int segment)
{
    // An index without a segment, -1 included, leaves the selection as it is. Checking one button
    // makes the exclusive group uncheck the other.
    if (QAbstractButton *button = segmentButton(segment))
        button->setChecked(true);
}

QAbstractButton *SegmentedControl::segmentButton(int segment) const
{
    return m_group->button(segment);
}

} // namespace varnolt
