/*
 * Gathers what an archive reader finds (members, links, nested archives, errors) and turns it into
 * one sorted tree. Members sit in a single flat vector and the directory nodes hold only indexes
 * into it, so a place handed out stays good while the vector grows. Links wait in a list until the
 * end, because a target may come after the link that names it. Finish first resolves them, which
 * copies members, and only then moves the members out into their directories.
 */
#include "archive/archive_tree.h"

#include "platform/path_rules.h"

#include <algorithm>
#include <map>
#include <string_view>

struct ArchiveTreeBuilder::Node {
    ArchiveDirectory directory;
    std::string memberPath; // of the directory inside the archive; empty for its top
    std::map<std::string, std::unique_ptr<Node>> children; // by name, for finding them again
    std::vector<std::size_t> files;                        // indexes of its members
    // Finish appends these to the subdirectories before sorting, so nested archives are listed
    // among the plain directories.
    std::vector<ArchiveDirectory> archives;
};

// Recurses to the leaves first, then moves each finished child into its parent. The node is spent
// afterwards, and an index must stand in one node only, since its member is moved out.
ArchiveDirectory ArchiveTreeBuilder::Finish(Node& node)
{
    ArchiveDirectory& directory = node.directory;
    for (auto& [name, child] : node.children)
        directory.subdirectories.push_back(Finish(*child));
    for (auto& archive : node.archives)
        directory.subdirectories.push_back(std::move(archive));
    // The sort has to come before the move below: it compares names still held in members_. Being
    // stable, it keeps members whose names rank equal in the order they were added.
    std::stable_sort(node.files.begin(), node.files.end(),
                     [this](std::size_t a, std::size_t b) { return NameLess(members_[a].name, members_[b].name); });
    directory.files.reserve(node.files.size());
    for (const std::size_t i : node.files)
        directory.files.push_back(std::move(members_[i]));
    std::stable_sort(directory.subdirectories.begin(), directory.subdirectories.end(),
                     [](const auto& a, const auto& b) { return NameLess(a.name, b.name); });
    return std::move(directory);
}

void ForEachMember(const ArchiveDirectory& directory, const std::function<void(const KRZFile&)>& onFile,
                   const std::function<void(const ArchiveError&)>& onError)
{
    for (const auto& member : directory.files) {
        if (!member.failure)
            onFile(member.file);
        else
            onError({member.path, member.failure});
    }
    for (const auto& subdirectory : directory.subdirectories)
        ForEachMember(subdirectory, onFile, onError);
    for (const auto& error : directory.errors)
        onError(error);
}

ArchiveTreeBuilder::ArchiveTreeBuilder(const std::string& archivePath)
    : archivePath_(archivePath), root_(std::make_unique<Node>())
{
    root_->directory.name = LastComponent(archivePath);
    root_->directory.path = archivePath;
    root_->directory.isArchive = true;
}

ArchiveTreeBuilder::~ArchiveTreeBuilder() = default;

std::string ArchiveTreeBuilder::PathOf(const std::string& memberPath) const
{
    return JoinPath(archivePath_, memberPath);
}

// Creates the missing nodes along the way. For "A/B/X.KRZ" the slashes yield the nodes "A" and
// "A/B"; the last component never becomes a node, and a path without a slash gives the root.
ArchiveTreeBuilder::Node& ArchiveTreeBuilder::DirectoryOf(const std::string& memberPath)
{
    const std::size_t last = memberPath.rfind('/');
    const std::string_view directory(memberPath.data(), last == std::string::npos ? 0 : last);
    // The pointer test matters for a first member at the top: its directory is empty, just as
    // lastDirectory_ is at the start. The nodes live on the heap, so the pointer survives changes
    // to the maps.
    if (lastNode_ && directory == lastDirectory_)
        return *lastNode_;
    Node* node = root_.get();
    std::size_t start = 0;
    for (auto slash = memberPath.find('/'); slash != std::string::npos; slash = memberPath.find('/', start)) {
        const std::string name = memberPath.substr(start, slash - start);
        auto& child = node->children[name];
        if (!child) {
            child = std::make_unique<Node>();
            child->directory.name = name;
            child->directory.path = JoinPath(node->directory.path, name);
            child->memberPath = memberPath.substr(0, slash);
        }
        node = child.get();
        start = slash + 1;
    }
    lastDirectory_.assign(directory);
    lastNode_ = node;
    return *node;
}

std::size_t ArchiveTreeBuilder::Add(const std::string& memberPath, ArchiveMember member)
{
    Node& node = DirectoryOf(memberPath);
    const std::size_t index = members_.size();
    members_.push_back(std::move(member));
    node.files.push_back(index);
    // Until the index exists, Index will pick the member up from its node. Afterwards it must be
    // entered here, or links to it would not be found in later rounds.
    if (indexed_)
        byPath_.emplace(memberPath, index);
    return index;
}

void ArchiveTreeBuilder::AddMember(const std::string& memberPath, ArchiveMember member)
{
    Add(memberPath, std::move(member));
}

std::size_t ArchiveTreeBuilder::AddPending(const std::string& memberPath, ArchiveMember member)
{
    return Add(memberPath, std::move(member));
}

// The reference holds only until the next member is added, which may reallocate the vector; keep
// the place instead and ask again.
ArchiveMember& ArchiveTreeBuilder::Pending(std::size_t place) { return members_.at(place); }

void ArchiveTreeBuilder::AddLink(const std::string& memberPath, const std::string& target)
{
    links_.emplace_back(memberPath, target);
}

void ArchiveTreeBuilder::Index(const Node& node)
{
    for (const std::size_t i : node.files)
        byPath_.emplace(node.memberPath.empty() ? members_[i].name : node.memberPath + '/' + members_[i].name, i);
    for (const auto& [name, child] : node.children)
        Index(*child);
}

// Links to links are followed as far as they lead: each round lists the
// links whose targets are members by then.
void ArchiveTreeBuilder::ResolveLinks()
{
    if (links_.empty())
        return;
    Index(*root_);
    indexed_ = true;
    // With links A to B and B to C, where only C is a member, the first round lists B and the
    // second A. A round that lists nothing ends the loop, so links in a circle cannot keep it
    // going.
    for (bool more = true; more && !links_.empty();) {
        more = false;
        for (auto link = links_.begin(); link != links_.end();) {
            const auto target = byPath_.find(link->second);
            if (target == byPath_.end() || byPath_.count(link->first)) {
                ++link;
                continue;
            }
            // A copy, not a reference: the target keeps its own entry, and AddMember may
            // reallocate members_.
            ArchiveMember member = members_[target->second];
            member.name = LastComponent(link->first);
            member.path = PathOf(link->first);
            if (!member.failure)
                member.file.FileName = member.path;
            AddMember(link->first, std::move(member));
            link = links_.erase(link);
            more = true;
        }
    }
    // What is left either has its own path taken or leads to no member, circles included. The
    // taken path is tested first, so it decides the reason when both apply.
    for (const auto& [memberPath, target] : links_)
        AddError({PathOf(memberPath),
                  byPath_.count(memberPath)
                      ? Failure{FailureKind::passedBy, "a link where the archive holds a member of that name too: skipped"}
                      : Failure{FailureKind::notFound, "a link to " + target + ", which the archive holds no .KRZ file at"}});
    links_.clear();
}

// For a link "A/B/L" to "../C/X.KRZ", the components A and B are laid down first, ".." removes B,
// and the result is "A/C/X.KRZ".
std::string LinkTarget(const std::string& memberPath, const std::string& target)
{
    std::vector<std::string> components;
    const auto add = [&](const std::string& path) {
        std::size_t start = 0;
        while (start <= path.size()) {
            // Without a further slash the end of the path stands in for it, so the last component
            // is still taken; start then passes the size and the loop ends.
            const std::size_t slash = std::min(path.find('/', start), path.size());
            const std::string component = path.substr(start, slash - start);
            if (component == "..") {
                if (!components.empty())
                    components.pop_back();
            } else if (!component.empty() && component != ".") {
                components.push_back(component);
            }
            start = slash + 1;
        }
    };
    if (target.empty() || target.front() != '/') {
        const auto slash = memberPath.rfind('/');
        if (slash != std::string::npos)
            add(memberPath.substr(0, slash));
    }
    add(target);
    std::string joined;
    for (const std::string& component : components)
        joined += (joined.empty() ? "" : "/") + component;
    return joined;
}

void ArchiveTreeBuilder::AddArchive(const std::string& memberPath, ArchiveDirectory archive)
{
    DirectoryOf(memberPath).archives.push_back(std::move(archive));
}

void ArchiveTreeBuilder::AddError(ArchiveError error)
{
    root_->directory.errors.push_back(std::move(error));
}

ArchiveDirectory ArchiveTreeBuilder::Finish()
{
    // Must run before the tree is emptied, as it both copies members and adds new ones to the
    // nodes.
    ResolveLinks();
    auto tree = Finish(*root_);
    root_ = std::make_unique<Node>();
    // The old nodes are gone by now. Clearing the pointer also disables the remembered
    // lastDirectory_, which DirectoryOf consults only with a node set.
    lastNode_ = nullptr;
    members_.clear();
    byPath_.clear();
    indexed_ = false;
    return tree;
}
