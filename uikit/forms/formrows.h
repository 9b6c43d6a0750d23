#pragma once

#include "uikit/forms/formtypes.h"
#include "uikit/forms/segmentedcontrol.h"
#include "uikit/nibloadable.h"

#include <QDateTime>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QProgressBar;
class QPushButton;

namespace varnolt {

/// A section title of a form.
class FormTitleView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormTitleView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    const std::optional<AppStoreFormTitle> &field() const { return m_field; }
    void setField(const AppStoreFormTitle &field);

private:
    QLabel *m_titleLabel;
    std::optional<AppStoreFormTitle> m_field;
};

/// A form's button in its field's bezel colour, with a title that stays readable on it in the
/// light and the dark appearance.
class FormButtonView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormButtonView(QWidget *parent = nullptr);

    QPushButton *button() const { return m_button; }
    QProgressBar *indicator() const { return m_indicator; }
    const std::optional<AppStoreButtonForm> &field() const { return m_field; }
    void setField(AppStoreButtonForm field);

    std::function<void()> action;
    bool canEditing = true;
    bool isLoading = false;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyBezel();

    QPushButton *m_button;
    QProgressBar *m_indicator;
    std::optional<AppStoreButtonForm> m_field;
};

/// A titled segmented choice; `action` gets the segment the user picked.
class FormSegmentView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormSegmentView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    SegmentedControl *segmentControl() const { return m_segmentControl; }
    QProgressBar *indicator() const { return m_indicator; }
    /// The width of the title column.
    int titleWidth() const;
    const std::optional<AppStoreSegmentForm> &field() const { return m_field; }
    void setField(AppStoreSegmentForm field);

    std::function<void(int)> action;
    bool canEditing = true;
    bool isLoading = false;

private:
    QLabel *m_titleLabel;
    SegmentedControl *m_segmentControl;
    QProgressBar *m_indicator;
    std::optional<AppStoreSegmentForm> m_field;
};

/// A titled date and time; nothing before the row was made can be picked.
class FormDatePickerView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormDatePickerView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    QDateTimeEdit *datePicker() const { return m_datePicker; }
    QProgressBar *indicator() const { return m_indicator; }
    std::optional<AppStoreDatePickerForm> field;

    std::function<void(const QDateTime &)> action;
    bool canEditing = true;
    bool isLoading = false;

private:
    QLabel *m_titleLabel;
    QDateTimeEdit *m_datePicker;
    QProgressBar *m_indicator;
};

/// A check box; `checkAction` gets whether it is now on.
class FormCheckView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormCheckView(QWidget *parent = nullptr);

    QCheckBox *checkButton() const { return m_checkButton; }
    std::optional<FormCheckField> field;
    bool isCheck = false;

    std::function<void(bool)> checkAction;

private:
    QCheckBox *m_checkButton;
};

/// A read-only value with an edit button that hands control to the caller.
class FormEditView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormEditView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *textLabel() const { return m_textLabel; }
    QPushButton *editButton() const { return m_editButton; }

    std::function<void()> action;
    QString title;
    QString text;
    QString editTitle;
    bool canEditing = true;

private:
    QLabel *m_titleLabel;
    QLabel *m_textLabel;
    QPushButton *m_editButton;
};

/// A titled group of radio buttons; `action` gets the tag (the "tag" property) of the one the
/// user picks.
class FormRadioButtonsView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormRadioButtonsView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    QBoxLayout *stackView() const { return m_stackView; }
    QList<QAbstractButton *> radioButtons() const;

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);

    std::function<void(int)> action;
    bool canEditing = true;
    std::optional<AppStoreRadioForm> field;
    int checkIndex = 0;

private:
    QLabel *m_titleLabel;
    QBoxLayout *m_stackView;
    Qt::Orientation m_orientation = Qt::Horizontal;
};

} // namespace varnolt
