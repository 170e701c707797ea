#include "sweeper/sweep_tree.h"

#include "platform/path_rules.h"

#include <algorithm>

namespace sweep {

std::size_t FileResult::Bytes() const
{
    std::size_t bytes = text.capacity() + reason.capacity() + pieces.capacity() * sizeof(SweptPiece);
    if (catalogue)
        bytes += sizeof(KRZFile) + catalogue->FileName.capacity() + static_cast<std::size_t>(catalogue->OBJCount) * 48;
    return bytes;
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

bool WalkBefore(const Item& a, const Item& b)
{
    if (a.node == b.node)
        return a.firstFile < b.firstFile;
    const Node* x = a.node;
    const Node* y = b.node;
    // A node's own work comes before everything below it.
    while (x->depth > y->depth) {
        if (x->parent == y)
            return false;
        x = x->parent;
    }
    while (y->depth > x->depth) {
        if (y->parent == x)
            return true;
        y = y->parent;
    }
    while (x->parent != y->parent) {
        x = x->parent;
        y = y->parent;
    }
    return NameLess(x->name, y->name);
}

bool Within(const Node* node, const Node* ancestor)
{
    while (node && node->depth > ancestor->depth)
        node = node->parent;
    return node == ancestor;
}

bool ItemBefore(const Item& item, const Place& place)
{
    // Both as steps from the root: the directories down, then the node's
    // read (before all else in it) or a file (before its subdirectories).
    std::vector<const Node*> levels;
    for (const Node* node = item.node; node->parent; node = node->parent)
        levels.push_back(node);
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
            if (item.IsRead())
                return place.file; // a directory's read comes before its files
            if (!place.file)
                return false;
            return NameLess(item.node->entries->files[static_cast<std::size_t>(item.firstFile)], place.components.back());
        }
        if (levels[i]->name != place.components[i])
            return NameLess(levels[i]->name, place.components[i]);
    }
}

} // namespace sweep
