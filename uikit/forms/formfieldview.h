#pragma once

#include "uikit/forms/formtypes.h"
#include "uikit/forms/placeholdertextview.h"
#include "uikit/nibloadable.h"

#include <optional>

class QBoxLayout;
class QLabel;

namespace varnolt {

/// The number of characters of `text` as the user sees them (extended grapheme clusters).
int graphemeCount(const QString &text);

/// A titled text field. Its field's maximum length refuses, whole, any change that would pass
/// it; in secret mode the view shows one "*" per character while `lastText` keeps the text.
class FormFieldView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FormFieldView(QWidget *parent = nullptr);

    QBoxLayout *stackView() const { return m_stackView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    PlaceholderTextView *textView() const { return m_textView; }

    const std::optional<AppStoreFormField> &field() const { return m_field; }
    void setField(AppStoreFormField field) { m_field = field; }

    bool isSecurity() const { return m_isSecurity; }
    void setSecurity(bool isSecurity);

    /// The text as the row keeps it.
    const QString &lastText() const { return m_lastText; }
    /// The row's value: `lastText` in secret mode, else the view's text; for `tabName` without
    /// the spaces and tabs at its ends (line breaks stay).
    QString text() const;
    /// Replaces the value; the cursor stays where it was (within the new text).
    void setText(const QString &text);

    bool canEditing = true;
    bool isLoading = false;

signals:
    /// The row's text after each of the user's changes.
    void textPublisher(const QString &text);

private:
    bool shouldChangeText(int position, int removed, const QString &replacement) const;
    void recordChange(int position, int removed, int added);
    void textDidChange();
    void showText(int cursorCharacter);
    /// The range of `lastText` under `removed` view units at `position`; none when out of range.
    std::optional<std::pair<int, int>> modelRange(int position, int removed) const;

    QBoxLayout *m_stackView;
    QLabel *m_titleLabel;
    PlaceholderTextView *m_textView;
    std::optional<AppStoreFormField> m_field;
    bool m_isSecurity = false;
    QString m_lastText;
    QString m_shown; ///< the view's text before the change being made
    bool m_showing = false;
    bool m_changed = false; ///< the text changed since the last textDidChange
};

} // namespace varnolt
