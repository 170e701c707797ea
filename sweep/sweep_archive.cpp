// An archive in a sweep: its tree, read whole by one thread, becomes a part
// of the sweep's tree that needs no further work.
#include "sweep/sweep_state.h"

namespace sweep {

// Builds the nodes of `directory` below `parent` (null: a node of its own),
// each read and counted in the budget, its files done.
NodeRef Shared::BuildArchive(ArchiveDirectory& directory, Node* parent)
{
    NodeRef node = NewNode(parent, std::move(directory.name), Node::Kind::inside);
    auto entries = std::make_shared<DirectoryEntries>();
    std::size_t bytes = 0;
    SweptText made;
    node->files.reserve(directory.files.size());
    for (ArchiveMember& member : directory.files) {
        entries->files.push_back(member.name);
        FileSlot& slot = node->files.emplace_back();
        slot.state.store(FileSlot::State::done, std::memory_order_relaxed);
        FileResult& result = slot.result;
        SweptRecord& record = result.record;
        // The archive's one pass read every member: one that failed is
        // named even when no details are asked for.
        record.loaded = settings.loadFiles || member.failure || !settings.format;
        if (member.failure) {
            record.failure = std::move(member.failure);
        } else if (settings.loadFiles || !settings.format) {
            Describe(member.file, record);
            result.catalogue = std::make_unique<KRZFile>(std::move(member.file));
        }
        Format(member.name, member.path, result, nullptr, made, nullptr);
        slot.bytes = result.Bytes();
        bytes += slot.bytes + member.name.capacity() + sizeof(FileSlot);
    }
    for (ArchiveDirectory& subdirectory : directory.subdirectories) {
        entries->subdirectories.push_back({subdirectory.name});
        node->children.push_back(BuildArchive(subdirectory, node.get()));
    }
    node->entries = std::move(entries);
    node->errors = std::move(directory.errors);
    Count(node.get(), bytes);
    node->state.store(Node::State::read, std::memory_order_release);
    return node;
}

} // namespace sweep
