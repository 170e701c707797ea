#pragma once

// The toolkit paints large areas and converts pictures on the threads of its
// global pool and waits for them. A pool thread that cannot be made (the
// user's process limit reached, say) leaves the work it was made for
// waiting for ever, and the window with it. So at start, when threads are
// scarce, the pool is given as many as can be made now (no more than it
// would use), keeps them for good and never asks for more.
//
// Call once, after the application object is made. Returns false when not a
// single thread can be made: then the toolkit cannot paint at all.
bool KeepToolkitThreads();
