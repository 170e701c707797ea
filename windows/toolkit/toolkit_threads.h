#pragma once

#include <string>

// The toolkit needs threads of its own, and waits for ever for one that
// could not be made: the display connection reads on one (xcb); painting
// and picture conversion run on the global pool and wait for it; every
// use of the session bus (the accessibility bridge, made with the first
// widget on X11 and Wayland, and the task bar's count) blocks until the bus
// thread answers. Under a low process limit (RLIMIT_NPROC) these are
// counted before anything waits on them: the pool and the bus get theirs
// at start and keep them, or the program ends with a message.

// Whether a single thread can be made now. Call before the application
// object, whose display connection may need one.
bool AnyThreadCanBeMade();

// What the windows start with.
struct ToolkitStart {
    bool windows = true; // false: they cannot be drawn, and the program ends
    bool bus = true;     // whether the session bus may be used
    std::string note;    // for standard error: what is left out and why; empty when nothing is
};

// Call once, after the application object is made and before its first
// widget. Where threads are scarce, the pool is given as many as can be
// made now (no more than it would use, one left for a dialog's directory
// reader when there are three or more) and keeps them, and the bus thread
// is made first when the bus is wanted; without room for it the program
// starts without the bus, or, where the accessibility bridge would wait for
// it, ends.
ToolkitStart StartToolkitThreads();

// Whether the session bus may be used, as StartToolkitThreads decided
// (true until it has run, as in tests), and there is one to use.
bool SessionBusAllowed();
