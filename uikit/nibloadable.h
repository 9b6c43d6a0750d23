#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace varnolt {

class UiWidgetRegistry;

/// The registry of widget classes that Designer files may hold: the kit's own classes from its
/// first use; layers above add theirs once at start (`registerEditorUiWidgets(uiWidgetRegistry())`
/// and the like) before their first view loads.
UiWidgetRegistry &uiWidgetRegistry();
/// Adds the kit's view classes. The one place where a new kit view class is listed.
void registerUiKitWidgets(UiWidgetRegistry &registry);

/// A view whose layout lives in the Designer file named after its class, ":/ui/<Class>.ui".
///
/// The view is the file's owner: its constructor calls loadFromNib() after the base class is
/// built, then connects the actions of its outlets (a Designer file cannot connect to its owner),
/// then runs its own set-up. Every adopter declares Q_OBJECT, so the name follows the class;
/// since a base constructor sees its own class, an adopter meant to be subclassed with a file of
/// the subclass's own offers a constructor that leaves loading to the subclass.
class NibLoadable {
public:
    virtual ~NibLoadable();

    /// The unqualified name of the view's class as constructed so far ("BoxView").
    QString nibName() const;
    /// Loads ":/ui/<nibName>.ui", makes its top-level widget the view's only content, filling it
    /// with no margin, applies the layer properties set in the file and returns the content; a
    /// missing file returns null and adds nothing.
    QWidget *loadFromNib();

    /// The object of the view's own file named `name`; a missing one, or one of another type,
    /// is a broken file and stops the program with `<Class>.ui has no <Type> named "<name>"`.
    /// Objects of views nested in the file are never found: they belong to those views' files.
    template <typename T>
    T *outlet(const QString &name) const
    {
        if (T *object = qobject_cast<T *>(findOutlet(name)))
            return object;
        missingOutlet(QString::fromLatin1(T::staticMetaObject.className()), name);
    }

protected:
    explicit NibLoadable(QWidget *owner);

private:
    QObject *findOutlet(const QString &name) const;
    [[noreturn]] void missingOutlet(const QString &typeName, const QString &name) const;

    QWidget *m_owner;
    QHash<QString, QPointer<QObject>> m_outlets;
};

} // namespace varnolt
