#include "cli/listing_writer.h"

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
    if (block.error) {
        Message(block.path, block.error);
        if (options_.stopAtError) {
            ended_ = true;
            return false;
        }
    }
    out_.FlushIfFull();
    progress_.Update(counts_, directory_);
    return true;
}

bool ListingWriter::Unreadable(const std::string& path, int error, bool refused)
{
    Message(path, error);
    // A directory the user may not enter is left out of the sweep window's
    // lists, so that its sweep goes on; --stop-at-error ends where it ends.
    if (options_.stopAtError && !refused) {
        ended_ = true;
        return false;
    }
    return true;
}

void ListingWriter::Message(const std::string& path, int error)
{
    status_ = 1;
    out_.Flush(); // the listing so far comes before the message
    progress_.Clear();
    err_ << "krz: " << path << ": " << std::generic_category().message(error) << std::endl;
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
