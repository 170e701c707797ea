#pragma once

#include "cli/output_sink.h"
#include "cli/progress_line.h"
#include "cli/sweep_options.h"
#include "text/listing.h"
#include "sweep/sweep_engine.h"

#include <exception>
#include <iosfwd>
#include <string>

// The one place where a sweep's output is put together, in walk order: the
// directory lines, each file's block, the messages for what could not be
// read, the totals and the progress line. Write failures throw WriteError.
class ListingWriter {
public:
    ListingWriter(const SweepOptions& options, OutputSink& out, std::ostream& err);

    // The sweep's next event. Returns false when an error in it ends the sweep.
    bool Take(const SweepEvent& event);
    // The totals line, unless an error ended the sweep; then everything out.
    void Finish();
    // The sweep ends at a failure of its own, such as memory that ran out
    // (`failure`, while reading `what`): what was listed is written out
    // first, then the message, with no totals line. Throws WriteError.
    void Abandon(const std::string& what, const std::exception& failure);

    int Status() const { return status_; }

private:
    // A directory entered, holding `files` .KRZ files.
    void Directory(const std::string& path, std::size_t files);
    // A file's block, or the blocks of files joined in one event. Returns
    // false when an error ends the sweep.
    bool File(const SweepEvent& file);
    void Message(const std::string& path, const std::string& reason);
    // An error that --stop-at-error ends the sweep at; returns false then.
    bool Failed(const std::string& path, const std::string& reason);

    const SweepOptions& options_;
    OutputSink& out_;
    std::ostream& err_;
    std::string_view lineEnd_;
    ProgressLine progress_;
    ProgressLine::Counts counts_;
    std::string directory_; // the one being read, for the progress line
    listing::SweepTally tally_;
    int status_ = 0;
    std::size_t archivesPassedBy_ = 0;
    bool ended_ = false; // by an error, with --stop-at-error
};
