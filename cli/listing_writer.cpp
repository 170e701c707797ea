#include "cli/listing_writer.h"

#include "text/shown_name.h"

#include "cli/json_record.h"
#include "platform/failure.h"
#include "platform/path_rules.h"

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
        buffer += listing::DirectoryLine(path, options_.shownFor);
        buffer += lineEnd_;
    }
    if (progress_.Enabled()) {
        directory_ = path;
        progress_.Update(counts_, directory_);
    }
}

bool ListingWriter::Take(const SweepEvent& event)
{
    switch (event.kind) {
    case SweepEvent::Kind::directory:
        archivesPassedBy_ += event.archivesPassedBy;
        Directory(event.path, event.files);
        return true;
    case SweepEvent::Kind::file:
        return File(event);
    case SweepEvent::Kind::error:
        // What an archive could not read has a record of its own in JSON.
        if (event.archive && options_.json)
            json_record::AppendError(out_.Buffer(), event.path, event.failure.message);
        // A directory the user may not enter is left out of the sweep
        // window's lists, so that its sweep goes on; --stop-at-error ends
        // where it ends.
        if (event.refused) {
            Message(event.path, event.failure.message);
            return true;
        }
        return Failed(event.path, event.failure.message);
    }
    return true;
}

bool ListingWriter::File(const SweepEvent& file)
{
    out_.Buffer() += file.text;
    tally_ += file.tally;
    counts_.files += file.records.size();
    counts_.objects += file.tally.objects;
    if (const SweptRecord* failed = file.Failed();
        failed && !Failed(file.PathOf(file.records.size() - 1), failed->failure.message))
        return false;
    out_.FlushIfFull();
    progress_.Update(counts_, directory_);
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
    err_ << "krz: " << ShownName(path, ShownFor::terminal) << ": " << reason << std::endl;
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
    // Not an error: said so that a folder of images is not taken for one of nothing.
    if (archivesPassedBy_ > 0)
        err_ << "krz: passed by " << archivesPassedBy_
             << (archivesPassedBy_ == 1 ? " archive or disc image; --archives reads it"
                                         : " archives and disc images; --archives reads them")
             << std::endl;
}
