#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUiLoader>

#include <functional>

namespace varnolt {

/// The class name Qt's meta-object gives, without its namespace ("varnolt::BoxView" -> "BoxView"):
/// the name a Designer file uses for our own classes.
QString unqualifiedClassName(const QMetaObject &metaObject);

/// Our own widget classes that Designer files may hold, by unqualified class name. Filled by
/// explicit calls (each layer has one function that adds its classes), never by static
/// self-registration, which silently registers nothing from a static library.
class UiWidgetRegistry {
public:
    using Factory = std::function<QWidget *(QWidget *parent)>;

    /// Adds `W`, made with `new W(parent)`, under its unqualified class name.
    template <typename W>
    void add()
    {
        add(unqualifiedClassName(W::staticMetaObject), [](QWidget *parent) -> QWidget * { return new W(parent); });
    }
    /// Adds or replaces the factory of `className`.
    void add(const QString &className, Factory factory);
    /// The factory of `className`, or null when it is not ours.
    const Factory *find(const QString &className) const;
    QStringList classNames() const;

private:
    QHash<QString, Factory> m_factories;
};

/// Builds the widget tree of one Designer (.ui) file at run time, making our own classes through
/// the registry and Qt's through QUiLoader. Remembers every object the file itself made, by
/// object name, so that a view finds its outlets in its own file and never in a nested view's.
///
/// A file that is loaded again while it loads (its top-level widget or a widget inside it is of
/// the class that loads it) would recurse for ever: that stops the program, naming the file.
/// A class the file names that neither the registry nor Qt knows stops it too, instead of
/// QUiLoader's quiet fallback to the base class.
class UiFileLoader : public QUiLoader {
public:
    explicit UiFileLoader(const UiWidgetRegistry &registry, QObject *parent = nullptr);

    /// Loads the file at `path` with its top-level widget made a child of `parent`; null when
    /// the file does not exist or holds no widget.
    QWidget *loadFile(const QString &path, QWidget *parent);
    /// What the last load made: widgets, layouts, actions and action groups, by object name.
    const QHash<QString, QPointer<QObject>> &objects() const { return m_objects; }
    /// The widgets the last load made, in the order it made them.
    const QList<QPointer<QWidget>> &widgets() const { return m_widgets; }

    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override;
    QLayout *createLayout(const QString &className, QObject *parent, const QString &name) override;
    QActionGroup *createActionGroup(QObject *parent, const QString &name) override;
    QAction *createAction(QObject *parent, const QString &name) override;

private:
    void remember(QObject *object, const QString &name);

    const UiWidgetRegistry &m_registry;
    QString m_fileName;
    QHash<QString, QPointer<QObject>> m_objects;
    QList<QPointer<QWidget>> m_widgets;
};

} // namespace varnolt
