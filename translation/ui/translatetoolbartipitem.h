#pragma once

#include "translation/ui/toolbartipitem.h"
#include "uikit/nibloadable.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QProgressBar;

namespace varnolt {

class TranslateToolbarPopViewController;

/// The right-hand part of the translate bar: the progress of a running translation, or the
/// counts of successful, warned and failed batches, each opening the list of its batches.
class TranslateToolBarTipItem : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit TranslateToolBarTipItem(QWidget *parent = nullptr);

    ToolBarTipItems successItems;
    ToolBarTipItems warnItems;
    ToolBarTipItems errorItems;

    ToolBarProgressState state() const { return m_state; }
    void setState(ToolBarProgressState state);
    bool isEnable() const { return m_isEnable; }
    void setEnable(bool enable);

    virtual void updateIcons();
    virtual void setErrorCount(const ToolBarTipItems &items);
    virtual void setSuccessCount(const ToolBarTipItems &items);
    virtual void setWarnCount(const ToolBarTipItems &items);
    /// Shows finished/total; a total of 0 keeps the bar's maximum.
    virtual void updateProgress(int total, int finished);
    virtual void applyEnabled();
    /// Opens the list of one style's items under `button`; the popover closes on a click
    /// elsewhere.
    virtual void showPopover(ToolBarTipStyle style, QWidget *button);

    /// The popover last opened, while it is open.
    QWidget *popover() const { return m_popover; }

    QWidget *loadingStackView() const { return m_loadingStackView; }
    QWidget *resultStackView() const { return m_resultStackView; }
    QWidget *successView() const { return m_successView; }
    QWidget *warnView() const { return m_warnView; }
    QWidget *errorView() const { return m_errorView; }
    QAbstractButton *successButton() const { return m_successButton; }
    QAbstractButton *warnButton() const { return m_warnButton; }
    QAbstractButton *errorButton() const { return m_errorButton; }
    QLabel *successLabel() const { return m_successLabel; }
    QLabel *warnLabel() const { return m_warnLabel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *numberLabel() const { return m_numberLabel; }
    QLabel *translateLabel() const { return m_translateLabel; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }

private:
    void setCount(QWidget *view, QLabel *label, const ToolBarTipItems &items);

    QWidget *m_resultStackView;
    QWidget *m_loadingStackView;
    QWidget *m_successView;
    QWidget *m_warnView;
    QWidget *m_errorView;
    QAbstractButton *m_successButton;
    QAbstractButton *m_warnButton;
    QAbstractButton *m_errorButton;
    QLabel *m_successImageView;
    QLabel *m_warnImageView;
    QLabel *m_errorImageView;
    QLabel *m_successLabel;
    QLabel *m_warnLabel;
    QLabel *m_errorLabel;
    QLabel *m_translateLabel;
    QLabel *m_numberLabel;
    QProgressBar *m_progressIndicator;
    ToolBarProgressItem m_progressItem;
    ToolBarProgressState m_state = ToolBarProgressState::none;
    bool m_isEnable = false;
    QPointer<QWidget> m_popover;
};

} // namespace varnolt
