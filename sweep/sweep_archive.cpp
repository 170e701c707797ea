// An archive in a sweep: its tree, read whole by one thread, becomes a part
// of the sweep's tree that needs no further work.
#include "sweep/sweep_state.h"

namespace sweep {

std::unique_ptr<Node> Engine::BuildArchive(ArchiveDirectory& directory) const
{
    auto node = std::make_unique<Node>();
    node->name = std::move(directory.name);
    node->kind = Node::Kind::inside;
    node->state = Node::State::read;
    auto entries = std::make_shared<DirectoryEntries>();
    for (ArchiveMember& member : directory.files) {
        entries->files.push_back(member.name);
        FileSlot& slot = node->files.emplace_back();
        slot.state = FileSlot::State::done;
        FileResult& result = slot.result;
        SweptRecord& record = result.record;
        // The archive's one pass read every member: one that failed is
        // named even when no details are asked for.
        record.loaded = settings_.loadFiles || member.failure || !settings_.format;
        if (member.failure) {
            record.failure = std::move(member.failure);
        } else if (settings_.loadFiles || !settings_.format) {
            Describe(member.file, record);
            result.catalogue = std::make_unique<KRZFile>(std::move(member.file));
        }
        Format(member.name, member.path, result);
        slot.bytes = result.Bytes();
        node->heldBytes += member.name.capacity() + sizeof(FileSlot);
    }
    for (ArchiveDirectory& subdirectory : directory.subdirectories) {
        entries->subdirectories.push_back({subdirectory.name});
        node->children.push_back(BuildArchive(subdirectory));
    }
    node->entries = std::move(entries);
    node->errors = std::move(directory.errors);
    return node;
}

// Counts what a node of an archive's tree holds, its files' results included.
void Engine::HoldNode(const Node& node)
{
    std::size_t bytes = node.heldBytes;
    for (const FileSlot& slot : node.files)
        bytes += slot.bytes;
    Held(static_cast<std::ptrdiff_t>(bytes));
}

void Engine::Adopt(Node* parent, std::unique_ptr<Node>& child)
{
    child->id = nextId_++;
    child->parent = parent;
    child->depth = parent->depth + 1;
    live_[child->id] = child.get();
    HoldNode(*child);
    for (auto& grandchild : child->children)
        Adopt(child.get(), grandchild);
}

void Engine::PublishArchive(std::uint64_t id, std::unique_ptr<Node> built, Failure failure)
{
    const auto found = live_.find(id);
    if (found == live_.end())
        return;
    Node* node = found->second;
    if (!built) {
        node->state = Node::State::failed;
        node->failure = std::move(failure);
        Finished(node);
        return;
    }
    // The archive itself is the top of its tree, under its own name.
    node->entries = std::move(built->entries);
    node->files = std::move(built->files);
    node->errors = std::move(built->errors);
    node->children = std::move(built->children);
    node->heldBytes = built->heldBytes;
    node->skipped = built->skipped;
    node->stamp = built->stamp;
    HoldNode(*node);
    for (auto& child : node->children)
        Adopt(node, child);
    node->state = Node::State::read;
    Finished(node);
}

} // namespace sweep
