#include "archive/archive_tree.h"

#include "platform/path_rules.h"

#include <algorithm>
#include <map>

struct ArchiveTreeBuilder::Node {
    ArchiveDirectory directory;
    std::map<std::string, std::unique_ptr<Node>> children; // by name, for finding them again
    std::vector<ArchiveDirectory> archives;

    ArchiveDirectory Finish()
    {
        for (auto& [name, child] : children)
            directory.subdirectories.push_back(child->Finish());
        for (auto& archive : archives)
            directory.subdirectories.push_back(std::move(archive));
        const auto byName = [](const auto& a, const auto& b) { return NameLess(a.name, b.name); };
        std::stable_sort(directory.files.begin(), directory.files.end(), byName);
        std::stable_sort(directory.subdirectories.begin(), directory.subdirectories.end(), byName);
        return std::move(directory);
    }
};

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

ArchiveTreeBuilder::Node& ArchiveTreeBuilder::DirectoryOf(const std::string& memberPath)
{
    Node* node = root_.get();
    std::size_t start = 0;
    for (auto slash = memberPath.find('/'); slash != std::string::npos; slash = memberPath.find('/', start)) {
        const std::string name = memberPath.substr(start, slash - start);
        auto& child = node->children[name];
        if (!child) {
            child = std::make_unique<Node>();
            child->directory.name = name;
            child->directory.path = JoinPath(node->directory.path, name);
        }
        node = child.get();
        start = slash + 1;
    }
    return *node;
}

void ArchiveTreeBuilder::AddMember(const std::string& memberPath, ArchiveMember member)
{
    Node& node = DirectoryOf(memberPath);
    members_.emplace(memberPath, std::pair{&node, node.directory.files.size()}); // of two of one path, the first
    node.directory.files.push_back(std::move(member));
}

void ArchiveTreeBuilder::AddLink(const std::string& memberPath, const std::string& target)
{
    links_.emplace_back(memberPath, target);
}

// Links to links are followed as far as they lead: each round lists the
// links whose targets are members by then.
void ArchiveTreeBuilder::ResolveLinks()
{
    for (bool more = true; more && !links_.empty();) {
        more = false;
        for (auto link = links_.begin(); link != links_.end();) {
            const auto target = members_.find(link->second);
            if (target == members_.end() || members_.count(link->first)) {
                ++link;
                continue;
            }
            const auto [node, index] = target->second;
            ArchiveMember member = node->directory.files[index];
            member.name = LastComponent(link->first);
            member.path = PathOf(link->first);
            if (!member.failure)
                member.file.FileName = member.path;
            AddMember(link->first, std::move(member));
            link = links_.erase(link);
            more = true;
        }
    }
    for (const auto& [memberPath, target] : links_)
        AddError({PathOf(memberPath),
                  members_.count(memberPath)
                      ? Failure{FailureKind::passedBy, "a link where the archive holds a member of that name too: skipped"}
                      : Failure{FailureKind::notFound, "a link to " + target + ", which the archive holds no .KRZ file at"}});
    links_.clear();
}

std::string LinkTarget(const std::string& memberPath, const std::string& target)
{
    std::vector<std::string> components;
    const auto add = [&](const std::string& path) {
        std::size_t start = 0;
        while (start <= path.size()) {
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
    ResolveLinks();
    auto tree = root_->Finish();
    root_ = std::make_unique<Node>();
    members_.clear();
    return tree;
}
