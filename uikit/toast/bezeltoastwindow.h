#pragma once

#include "uikit/nibloadable.h"
#include "uikit/toast/bezeltoastparameters.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace varnolt {

/// The content of a bezel: an icon above its text, from its Designer file. The text is one line,
/// or broken into lines where it is wider than the bezel can hold.
class ToastContentView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit ToastContentView(QWidget *parent = nullptr);

    const std::optional<ToastParameters> &parameters() const { return m_parameters; }
    /// Shows the parameters' icon (hidden without one) and text, in lines of at most `textWidth`.
    void setParameters(const ToastParameters &parameters, int textWidth = unlimitedBezelWidth);

    QLabel *imageView() const { return m_imageView; }
    QLabel *messageLabel() const { return m_messageLabel; }

private:
    QLabel *m_imageView;
    QLabel *m_messageLabel;
    std::optional<ToastParameters> m_parameters;
};

/// The bezel's window: frameless, above other windows, never activated, transparent for the
/// mouse (clicks reach what lies beneath), of a fixed size and rounded at `cornerRadius`.
/// Made from its parameters and never changed; not shown until `ToastMessage` fades it in.
/// A long text wraps to keep the bezel within `widthLimit` (the window it shows over).
class ToastWindow : public QWidget {
    Q_OBJECT

public:
    explicit ToastWindow(ToastParameters parameters, int widthLimit = unlimitedBezelWidth);

    const ToastParameters &parameters() const { return m_parameters; }
    ToastContentView *bezelContentView() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToastParameters m_parameters;
    ToastContentView *m_content;
};

} // namespace varnolt
