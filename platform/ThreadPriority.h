#pragma once
// Work that may only use time no other thread wants.

namespace platform {

// Moves the calling thread to the idle class: it runs only on a core that
// would otherwise stand idle. False when the system refuses.
bool RunThisThreadWhenIdle();

}  // namespace platform
