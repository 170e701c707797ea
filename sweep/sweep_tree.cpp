#include "sweep/sweep_tree.h"

#include "platform/path_rules.h"

#include <algorithm>

namespace sweep {

NodeRef::NodeRef(Node* node) : node_(node)
{
    if (node_)
        node_->refs.fetch_add(1, std::memory_order_relaxed);
}

void NodeRef::reset()
{
    Node* node = node_;
    node_ = nullptr;
    // The last hold frees the node, which then lets go of its parent: in a
    // loop, not by recursion, so that a deep chain freed at once is no
    // deeper on the stack than one node.
    while (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Node* parent = node->parent;
        delete node; // its children were let go of before (a child holds its parent)
        node = parent;
    }
}

WalkPlace WalkPlace::Child(std::uint32_t depth, std::size_t index) const
{
    if (depth >= 8)
        return *this;
    const std::uint64_t value = std::min<std::size_t>(index + 1, 0xFFFF);
    WalkPlace child = *this;
    const unsigned shift = 48 - 16 * (depth % 4);
    (depth < 4 ? child.high : child.low) |= value << shift;
    return child;
}

std::size_t CatalogueBytes(const KRZFile& catalogue)
{
    return sizeof(KRZFile) + catalogue.FileName.capacity() + static_cast<std::size_t>(catalogue.OBJCount) * 48;
}

std::size_t FileResult::Bytes() const
{
    std::size_t bytes = text.capacity() + record.failure.message.capacity() + pieces.capacity() * sizeof(SweptPiece);
    if (catalogue)
        bytes += CatalogueBytes(*catalogue);
    return bytes;
}

void Describe(const KRZFile& krz, SweptRecord& record)
{
    listing::Tally(krz, record.tally);
    record.valid = krz.Valid;
    record.damaged = krz.Damaged();
}

void TextRuns::Add(FileResult& result, std::string& made, bool pieces)
{
    SweptRecord& record = result.record;
    if (run_ && !pieces && run_->text.size() + made.size() <= kRunBytes) {
        record.textAt = run_->text.size();
        run_->text += made;
        record.textEnd = run_->text.size();
        result.joined = 0;
        ++run_->joined;
    } else {
        // The first of a run keeps room for those that may join it; a large
        // text is not copied.
        if (made.size() >= kRunBytes) {
            result.text.swap(made);
        } else {
            if (!pieces)
                result.text.reserve(std::min(kRunBytes, std::max<std::size_t>(made.size() * 16, 4096)));
            result.text += made;
        }
        record.textAt = 0;
        record.textEnd = result.text.size();
        run_ = pieces || made.size() >= kRunBytes ? nullptr : &result;
    }
    if (record.failure)
        run_ = nullptr;
}

std::string Node::PathBelow(const Node* ancestor) const
{
    std::vector<const Node*> levels;
    for (const Node* node = this; node != ancestor; node = node->parent)
        levels.push_back(node);
    std::string path;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += (*it)->name;
    }
    return path;
}

bool ItemBefore(const Node* node, std::int32_t file, const Place& place)
{
    // Both as steps from the root: the directories down, then the node's
    // read (before all else in it) or a file (before its subdirectories).
    std::vector<const Node*> levels;
    for (const Node* at = node; at->parent; at = at->parent)
        levels.push_back(at);
    std::reverse(levels.begin(), levels.end());
    const std::size_t placeDirectories = place.components.size() - (place.file ? 1 : 0);
    for (std::size_t i = 0;; ++i) {
        const bool itemHere = i == levels.size();
        const bool placeHere = i == placeDirectories;
        if (itemHere || placeHere) {
            if (!placeHere)
                return true; // the item's own work comes before what lies below it
            if (!itemHere)
                return false;
            if (file < 0)
                return place.file; // a directory's read comes before its files
            if (!place.file)
                return false;
            return NameLess(node->entries->files[static_cast<std::size_t>(file)], place.components.back());
        }
        if (levels[i]->name != place.components[i])
            return NameLess(levels[i]->name, place.components[i]);
    }
}

} // namespace sweep
