#pragma once

#include "core/localizable.h"
#include "platform/regex/regex.h"
#include "uikit/nibloadable.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace varnolt {

/// The search field of the find bar, with the number of matches inside its right end ("3
/// matches"). Starting to type starts a search, clearing the field ends it.
class CountSearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit CountSearchField(QWidget *parent = nullptr);

    QLabel *labelResultCount() const { return m_labelResultCount; }
    int count = 0;
    /// Empty for 0, otherwise the count, a space and "matches".
    void updateCountLabel();

Q_SIGNALS:
    void searchingStarted();
    void searchingEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_labelResultCount = nullptr;
    bool m_searching = false;
};

/// The find bar above the editor table: the search field, previous and next, and done.
class FSearchView : public QWidget, public NibLoadable {
    Q_OBJECT

public:
    explicit FSearchView(QWidget *parent = nullptr);

    CountSearchField *textField() const { return m_textField; }
    QAbstractButton *leftButton() const { return m_leftButton; }
    QAbstractButton *rightButton() const { return m_rightButton; }
    QAbstractButton *doneButton() const { return m_doneButton; }

    std::function<void()> doneAction;
    std::function<void()> lAction;
    std::function<void()> rAction;
    bool isButtonsEnable = false;
    bool isSearching = false;
    int searchCount = 0;

    /// Previous and next enabled := `isButtonsEnable`.
    void updateButtonsEnabled();

private:
    QPointer<CountSearchField> m_textField;
    QPointer<QAbstractButton> m_leftButton;
    QPointer<QAbstractButton> m_rightButton;
    QPointer<QAbstractButton> m_doneButton;
};

/// The search highlights of a row and of a value, as the searcher stores them in the extras.
/// Reading one that is absent (or of another type) stores an empty list under its key.
QList<TextRange> keyRange(FileValueSet &row);
QList<TextRange> commentRange(FileValueSet &row);
QList<TextRange> valueRange(FileLineValue &value);

} // namespace varnolt
