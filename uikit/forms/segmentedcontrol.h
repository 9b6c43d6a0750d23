#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace varnolt {

/// A row of exclusive segments. `segmentClicked` reports a user's choice only: selecting a
/// segment in code is silent.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    /// Replaces the segments; none is selected afterwards.
    void setSegments(const QStringList &labels);
    int segmentCount() const;
    QString label(int segment) const;
    /// The selected segment, or -1.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    QAbstractButton *segmentButton(int segment) const;

signals:
    void segmentClicked(int segment);

private:
    QButtonGroup *m_group;
    QHBoxLayout *m_layout;
};

} // namespace varnolt
