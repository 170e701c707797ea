#include "windows/toolkit/accessible_controls.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

class DropDownInterface : public QAccessibleWidget {
public:
    explicit DropDownInterface(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QComboBox* List() const { return static_cast<QComboBox*>(widget()); }

    // As screen readers on this platform read a drop-down list: its name is
    // its current item, and what the list is for (its given name) is its
    // description.
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return List()->currentText().isEmpty() ? List()->accessibleName() : List()->currentText();
        case QAccessible::Value:
            return List()->currentText();
        case QAccessible::Description:
            return List()->accessibleDescription().isEmpty() ? List()->accessibleName()
                                                             : List()->accessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The drop-down's list of drives, as the toolkit's own drop-down offers it.
    int childCount() const override { return List()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && List()->view() ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == List()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            List()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

} // namespace

QAccessibleInterface* ControlInterfaceFactory(const QString& className, QObject* object)
{
    // The class names come most derived first: "QWidget" is a widget of no
    // class of its own, as both windows are.
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (auto* list = qobject_cast<QComboBox*>(widget); list && !list->isEditable())
        return new DropDownInterface(list);
    return nullptr;
}

void InstallControlInterfaces()
{
    QAccessible::installFactory(&ControlInterfaceFactory); // a factory already installed is kept once
}
