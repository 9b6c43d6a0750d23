#pragma once

#include "uikit/nibloadable.h"
#include "uikit/toast/bezeltoastparameters.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace varnolt {

/// The content of a bezel: an icon above one line of text, from its Designer file.
class ToastContentView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit ToastContentView(QWidget *parent = nullptr);

    const std::optional<ToastParameters> &parameters() const { return m_parameters; }
    /// Shows the parameters' icon (hidden without one) and text.
    void setParameters(const ToastParameters &parameters);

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
class ToastWindow : public QWidget {
    Q_OBJECT

public:
    explicit ToastWindow(ToastParameters parameters);

    const ToastParameters &parameters() const { return m_parameters; }
    ToastContentView *bezelContentView() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToastParameters m_parameters;
    ToastContentView *m_content;
};

} // namespace varnolt
