#pragma once

class Drives;
class QString;
class Services;
class WindowRegistry;

// Teaches the registry how to make the two windows: each is created with the
// run's services and drives and gets its load event before it is shown; the
// browser's "Sweeper" button opens the sweep window through the registry.
void SetWindowFactories(WindowRegistry& registry, Services& services, Drives& drives);

// The program's name and version as the desktop and --version show them;
// callable before the application object exists. It sets no display name:
// the toolkit would append that to every caption on the title bar, and each
// window's title bar must read its caption alone.
void NameProgram(const QString& version);
