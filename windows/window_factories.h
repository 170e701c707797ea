#pragma once

class Drives;
class Services;
class WindowRegistry;

// Teaches the registry how to make the two windows: each is created with the
// run's services and drives and gets its load event before it is shown; the
// browser's "Sweeper" button opens the sweep window through the registry.
void SetWindowFactories(WindowRegistry& registry, Services& services, Drives& drives);
