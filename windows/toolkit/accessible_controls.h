#pragma once

class QObject;
class QString;
class QAccessibleInterface;

// What assistive technology is told of the windows where the toolkit's own
// interfaces tell it wrongly: a window without a class of its own is a
// frame (the toolkit calls it a filler), and the drive list is named by
// its current drive, as readers on this platform expect of a drop-down
// list, and described by what it is (its given name, "Drive"), as a label
// beside it would; its value is the drive too.
QAccessibleInterface* ControlInterfaceFactory(const QString& className, QObject* object);

// Installs the factory once; call it before a window's controls exist, so
// that no interface of them is made without it.
void InstallControlInterfaces();
