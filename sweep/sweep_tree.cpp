#include "sweep/sweep_tree.h"

#include "platform/path_rules.h"

#include <algorithm>

namespace sweep {

namespace {

std::size_t CatalogueBytes(const KRZFile& catalogue)
{
    return sizeof(KRZFile) + catalogue.FileName.capacity() + static_cast<std::size_t>(catalogue.OBJCount) * 48;
}

} // namespace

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

void JoinTexts(FileResult* results, std::size_t count)
{
    // Joining saves the caller work per event, which only small texts need:
    // a run stays small, so that joining never holds a text twice for long.
    // A text in pieces stands alone: its pieces say where its parts begin.
    constexpr std::size_t kRunBytes = 64 << 10;
    const auto joinable = [](const FileResult& result) {
        return result.joined == 1 && result.pieces.empty() && result.text.size() < kRunBytes;
    };
    for (std::size_t i = 0; i < count;) {
        FileResult& run = results[i];
        std::size_t next = i + 1;
        if (joinable(run))
            for (; next < count && !results[next - 1].record.failure && joinable(results[next]) &&
                   run.text.size() + results[next].text.size() <= kRunBytes;
                 ++next) {
                FileResult& more = results[next];
                more.record.textAt = run.text.size();
                run.text += more.text;
                more.record.textEnd = run.text.size();
                more.text = std::string();
                more.joined = 0;
            }
        run.joined = static_cast<std::uint32_t>(next - i);
        i = next;
    }
}

void Garbage::Take(Garbage& more)
{
    const auto append = [](auto& to, auto& from) {
        if (to.empty())
            to.swap(from);
        else
            to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        from.clear();
    };
    append(nodes, more.nodes);
    append(texts, more.texts);
    append(catalogues, more.catalogues);
    append(entries, more.entries);
    bytes += more.bytes;
    more.bytes = 0;
}

void Garbage::Take(SweepEvent& event)
{
    static const std::size_t kLocal = std::string().capacity(); // held within the string itself
    if (event.text.capacity() > kLocal) {
        bytes += event.text.capacity();
        texts.push_back(std::move(event.text));
        event.text = std::string();
    }
    if (event.catalogue) {
        bytes += CatalogueBytes(*event.catalogue);
        catalogues.push_back(std::move(event.catalogue));
    }
    if (event.entries)
        entries.push_back(std::move(event.entries));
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
