#pragma once

class QObject;
class QString;
class QAccessibleInterface;

// What assistive technology is told of the windows where the toolkit's own
// interfaces tell it wrongly: a window without a class of its own is a
// frame (the toolkit calls it a filler), and a drop-down list (the drive
// lists, the find window's type filter) is named by its current item, as
// readers on this platform expect of one, and described by what it is (its
// given name, "Drive", "Type"), as a label beside it would; its value is
// the item too.
QAccessibleInterface* ControlInterfaceFactory(const QString& className, QObject* object);

// Installs the factory once; call it before a window's controls exist, so
// that no interface of them is made without it.
void InstallControlInterfaces();
