#pragma once

#include <QAccessible>

class ListBox;

// The list box as assistive technology reads it, the way it reads a stock
// list: role List, one ListItem child per line with the line's text as its
// name; the current line is focused and selected.

// For QAccessible::installFactory: the interface of a ListBox, else nothing.
QAccessibleInterface* ListBoxInterfaceFactory(const QString& className, QObject* object);
// A new interface for line `index` of `list`, to be registered by the caller.
QAccessibleInterface* NewListLineInterface(ListBox* list, int index);
