#pragma once

#include "finder/finder_settings.h"

class Drives;
class QString;
class Services;
class WindowRegistry;

// Teaches the registry how to make the three windows: each is created with
// the run's services and drives and gets its load event before it is shown;
// the browser's "Sweeper" button opens the sweep window through the
// registry, Ctrl+F in either of the two the find window, whose hits open in
// the browser and which adds the browser's drive to the catalogue `finder`
// names.
void SetWindowFactories(WindowRegistry& registry, Services& services, Drives& drives,
                        const FinderSettings& finder = {});

// The program's name and version as the desktop and --version show them;
// callable before the application object exists. It sets no display name:
// the toolkit would append that to every caption on the title bar, and each
// window's title bar must read its caption alone.
void NameProgram(const QString& version);
