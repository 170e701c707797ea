#pragma once

class QObject;
class QString;
class QAccessibleInterface;

// What assistive technology is told of the windows where the toolkit's own
// interfaces tell it wrongly: a window without a class of its own is a
// frame (the toolkit calls it a filler), and the drive list is named by
// what it is, its drive being its value (the toolkit names a drop-down list
// after its current item on this platform and ignores its given name).
QAccessibleInterface* ControlInterfaceFactory(const QString& className, QObject* object);

// Installs the factory once; call it before a window's controls exist, so
// that no interface of them is made without it.
void InstallControlInterfaces();
