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
        if (member.error.empty())
            onFile(member.file);
        else
            onError({member.path, member.error});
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
    DirectoryOf(memberPath).directory.files.push_back(std::move(member));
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
    auto tree = root_->Finish();
    root_ = std::make_unique<Node>();
    return tree;
}
