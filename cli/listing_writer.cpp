#include "cli/listing_writer.h"

#include "platform/failure_text.h"

#include <ostream>
#include <system_error>

ListingWriter::ListingWriter(const SweepOptions& options, OutputSink& out, std::ostream& err)
    : options_(options), out_(out), err_(err), lineEnd_(options.lf ? "\n" : listing::kLineEnd),
      progress_(2, options.progress)
{
}

void ListingWriter::Directory(const std::string& path, std::size_t files)
{
    ++counts_.directories;
    if (files > 0 && !options_.json) {
        std::string& buffer = out_.Buffer();
        buffer += listing::DirectoryLine(path);
        buffer += lineEnd_;
    }
    if (progress_.Enabled()) {
        directory_ = path;
        progress_.Update(counts_, directory_);
    }
}

bool ListingWriter::File(const FileBlock& block)
{
    out_.Buffer() += block.text;
    tally_ += block.tally;
    ++counts_.files;
    counts_.objects += block.tally.objects;
    if (!block.error.empty() && !Failed(block.path, block.error))
        return false;
    out_.FlushIfFull();
    progress_.Update(counts_, directory_);
    return true;
}

bool ListingWriter::Unreadable(const std::string& path, int error, bool refused)
{
    const std::string reason = std::generic_category().message(error);
    // A directory the user may not enter is left out of the sweep window's
    // lists, so that its sweep goes on; --stop-at-error ends where it ends.
    if (refused) {
        Message(path, reason);
        return true;
    }
    return Failed(path, reason);
}

bool ListingWriter::Archive(const ArchiveBlock& archive)
{
    for (const ArchivePiece& piece : archive) {
        switch (piece.kind) {
        case ArchivePiece::Kind::directory:
            Directory(piece.path, piece.files);
            break;
        case ArchivePiece::Kind::file:
            if (!File(piece.block))
                return false;
            break;
        case ArchivePiece::Kind::error:
            out_.Buffer() += piece.block.text;
            if (!Failed(piece.block.path, piece.block.error))
                return false;
            break;
        }
    }
    return true;
}

bool ListingWriter::Failed(const std::string& path, const std::string& reason)
{
    Message(path, reason);
    if (options_.stopAtError) {
        ended_ = true;
        return false;
    }
    return true;
}

void ListingWriter::Message(const std::string& path, const std::string& reason)
{
    status_ = 1;
    out_.Flush(); // the listing so far comes before the message
    progress_.Clear();
    err_ << "krz: " << listing::ShownName(path) << ": " << reason << std::endl;
}

void ListingWriter::Abandon(const std::string& what, const std::exception& failure)
{
    ended_ = true;
    Message(what, FailureText(failure));
}

void ListingWriter::Finish()
{
    progress_.Clear();
    if (!ended_ && !options_.json && options_.Details()) {
        std::string& buffer = out_.Buffer();
        buffer += listing::TotalsLine(tally_);
        buffer += lineEnd_;
    }
    out_.Flush();
}
