/*
 * Has libblkid probe an image or device for its UUID and label, leaving a field empty when there
 * is nothing to put in it.
 */
#include "catalogue/disc_label.h"

#include <blkid/blkid.h>

#include <memory>

namespace {

struct ProbeFree {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

std::string Value(blkid_probe probe, const char* name)
{
    const char* data = nullptr;
    std::size_t size = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &size) != 0 || !data)
        return {};
    std::string value(data, size);
    while (!value.empty() && value.back() == '\0') // the size counts the terminating zero
        value.pop_back();
    return value;
}

// True for "0000-0000", and for an empty string too, where clearing changes nothing.
bool AllZero(const std::string& uuid) { return uuid.find_first_not_of("0-") == std::string::npos; }

} // namespace

DiscLabel ReadDiscLabel(const std::string& path)
{
    const std::unique_ptr<blkid_struct_probe, ProbeFree> probe(blkid_new_probe_from_filename(path.c_str()));
    if (!probe)
        return {};
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    // Off by default in libblkid; without it no PTUUID would be found for a partitioned drive.
    blkid_probe_enable_partitions(probe.get(), 1);
    if (blkid_do_safeprobe(probe.get()) != 0) // 1: nothing found; negative: unreadable or ambiguous
        return {};
    DiscLabel disc;
    disc.uuid = Value(probe.get(), "UUID");
    // The table's UUID serves only when the file system gave none; an all-zero one does not fall
    // back to it.
    if (disc.uuid.empty())
        disc.uuid = Value(probe.get(), "PTUUID");
    if (AllZero(disc.uuid))
        disc.uuid.clear();
    disc.label = Value(probe.get(), "LABEL");
    return disc;
}
