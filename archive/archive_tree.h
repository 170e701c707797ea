#pragma once

#include "krz/krz_file.h"
#include "platform/failure.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the archive reader found in one archive: its .KRZ members and the
// archives inside it, as a tree of directories sorted as the directory lists
// sort them (NameLess). Every path is the archive's name as given, joined
// with the path inside it: "disc.iso/BANK1/PIANO.KRZ"; an archive inside an
// archive adds its own name as a directory: "disc.iso/extra.zip/A.KRZ".

// Something that could not be read: "PATH: REASON" as printed, REASON
// being the failure's message.
struct ArchiveError {
    std::string path;
    Failure failure;
    std::string Text() const { return path + ": " + failure.message; }
};

// One .KRZ member. `file` holds its catalogue (its FileName is `path`)
// when there is no `failure`; otherwise `failure` says why it could not be
// read.
struct ArchiveMember {
    std::string name; // last component of the path
    std::string path;
    KRZFile file;
    Failure failure;
};

struct ArchiveDirectory {
    std::string name; // last component of the path
    std::string path;
    bool isArchive = false; // the archive itself, or one inside it
    std::vector<ArchiveMember> files;
    std::vector<ArchiveDirectory> subdirectories; // directories and archives inside
    // For an archive: what went wrong reading it (damaged, truncated,
    // unsupported) and what it holds that was skipped (an archive inside it
    // too large or nested too deep, a path too deep, a name that cannot be
    // read), in reading order; a walk gives them after the directory's tree.
    std::vector<ArchiveError> errors;
};

// Every member and every error below `directory` in walk order: a
// directory's files, then each subdirectory in turn, then the directory's
// own errors. For `krz list ARCHIVE`. A member that could not be read goes
// to `onError` only.
void ForEachMember(const ArchiveDirectory& directory, const std::function<void(const KRZFile&)>& onFile,
                   const std::function<void(const ArchiveError&)>& onError);

// Builds one archive's tree as its members come, in archive order.
class ArchiveTreeBuilder {
public:
    // `archivePath` is the archive's own shown path.
    explicit ArchiveTreeBuilder(const std::string& archivePath);
    ~ArchiveTreeBuilder();
    ArchiveTreeBuilder(const ArchiveTreeBuilder&) = delete;
    ArchiveTreeBuilder& operator=(const ArchiveTreeBuilder&) = delete;

    // The shown path of a member stored at `memberPath` (as MemberPath gives it).
    std::string PathOf(const std::string& memberPath) const;
    void AddMember(const std::string& memberPath, ArchiveMember member);
    // A member whose file comes later: its place, which Pending() gives
    // until Finish().
    std::size_t AddPending(const std::string& memberPath, ArchiveMember member);
    ArchiveMember& Pending(std::size_t place);
    void AddArchive(const std::string& memberPath, ArchiveDirectory archive);
    void AddError(ArchiveError error);
    // A hard or symbolic link at `memberPath` to the member at `target`
    // (both as MemberPath gives them): listed as that member under its
    // own name once the archive is read, whichever comes first; a link to
    // no .KRZ member is an error.
    void AddLink(const std::string& memberPath, const std::string& target);

    // The tree, each directory sorted; the builder is empty afterwards.
    ArchiveDirectory Finish();

private:
    struct Node;
    Node& DirectoryOf(const std::string& memberPath);
    std::size_t Add(const std::string& memberPath, ArchiveMember member);
    void Index(const Node& node);
    void ResolveLinks();
    ArchiveDirectory Finish(Node& node);

    std::string archivePath_;
    std::unique_ptr<Node> root_;
    // Every member in the order added; each directory holds their indexes
    // until Finish, which moves each member once into its place.
    std::vector<ArchiveMember> members_;
    // The directory of the last member added: members come by directory.
    std::string lastDirectory_;
    Node* lastNode_ = nullptr;
    // Indexes by member path, of two of one path the first: made for the
    // links when there are any, kept up to date from then on.
    std::map<std::string, std::size_t> byPath_;
    bool indexed_ = false;
    std::vector<std::pair<std::string, std::string>> links_; // member path, target
};

// Where a symbolic link at `memberPath` stored as `target` points, as
// MemberPath gives member paths: relative to the link's directory unless it
// starts with "/", ".." going up (never above the archive's top).
std::string LinkTarget(const std::string& memberPath, const std::string& target);
