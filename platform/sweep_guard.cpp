/*
 * Decides by device and inode which subdirectories a sweep enters, the root recorded first so that
 * meeting it again is refused.
 */
#include "platform/sweep_guard.h"

SweepGuard::SweepGuard(const std::string& root)
{
    const DirectoryIdentity identity = IdentifyDirectory(root);
    device_ = identity.device;
    visited_.insert({identity.device, identity.inode});
}

bool SweepGuard::MayEnter(const Subdirectory& entry)
{
    if (entry.isLink || entry.device != device_)
        return false;
    return visited_.insert({entry.device, entry.inode}).second;
}
