#pragma once

#include "uikit/nibloadable.h"

#include <QDialog>
#include <QLabel>

class QPushButton;
class QScrollArea;
class QTextEdit;

namespace varnolt {

/// The identifier of the editor's "add key" menu item.
inline constexpr char16_t localizationAddKey[] = u"localizationAddKey";

/// A dialog showing `text` read-only, with a "close" button that closes it.
class TextViewer : public QDialog, public NibLoadable {
    Q_OBJECT

public:
    explicit TextViewer(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QTextEdit *textView() const { return m_textView; }
    QPushButton *dismissButton() const { return m_dismissButton; }

private:
    QTextEdit *m_textView;
    QPushButton *m_dismissButton;
    QString m_text;
};

/// A one-line label that draws its text elided at the end, rendered for the screen's pixel
/// ratio (2 without a screen).
class AsyncLabel : public QWidget {
    Q_OBJECT

public:
    explicit AsyncLabel(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    /// The pixel ratio the text is rendered at.
    qreal renderScale() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QLabel m_textField; // never shown: it supplies the font
};

} // namespace varnolt
