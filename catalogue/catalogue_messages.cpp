/*
 * Turns the results and failures of catalogue changes into single lines of text. AddSummaryLine
 * starts with the added volume's own counts and appends one part for each other list in the
 * summary that is not empty, through AppendVolumes. Failures are told apart by their dynamic type:
 * IsCatalogueFailure recognises the catalogue's own, CatalogueFailureLine words them, and
 * NotAddedLine words a root's. Nothing is printed or kept here.
 */
#include "catalogue/catalogue_messages.h"

#include "catalogue/catalogue_add.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_volumes.h"
#include "text/shown_name.h"

namespace {

// "; HEAD: A, B, 5 files" for what the volumes held.
void AppendVolumes(std::string& out, const std::string& head, const std::vector<AddSummary::Volume>& volumes)
{
    // Volumes A with 3 files and B with 2 give "; HEAD: A, B, 5 files". An empty list would leave
    // out the colon and end in "0 files", so callers check for that first.
    std::int64_t files = 0;
    out += "; " + head;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        out += i == 0 ? ": " : ", ";
        AppendShownName(out, volumes[i].name, ShownFor::terminal);
        files += volumes[i].files;
    }
    out += ", " + Counted(files, "file", "files");
}

} // namespace

std::string Counted(std::int64_t count, const char* one, const char* many)
{
    // Exactly 1 takes the singular; 0 takes the plural, as in "0 files".
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string AddSummaryLine(const AddSummary& summary)
{
    std::string line = ShownName(summary.volume, ShownFor::terminal);
    // The volume's own counts keep the form scripts have read from the first krz on.
    line += ": " + std::to_string(summary.files) + " files, " + std::to_string(summary.objects) + " objects (" +
            std::to_string(summary.read) + " read, " + std::to_string(summary.unchanged) + " unchanged, " +
            std::to_string(summary.removed) + " removed)";
    const auto volumes = [](const std::vector<AddSummary::Volume>& of) {
        return Counted(static_cast<std::int64_t>(of.size()), "volume", "volumes");
    };
    if (!summary.removedVolumes.empty())
        AppendVolumes(line, "removed " + volumes(summary.removedVolumes), summary.removedVolumes);
    if (!summary.keptVolumes.empty()) {
        const bool one = summary.keptVolumes.size() == 1;
        AppendVolumes(line, "kept " + volumes(summary.keptVolumes) + (one ? " of its own" : " of their own") + " inside it",
                      summary.keptVolumes);
        // The hint follows the file count, so it is added after AppendVolumes has finished the
        // part.
        line += one ? " (--archives reads it into this one)" : " (--archives reads them into this one)";
    }
    if (!summary.keptArchives.empty())
        AppendVolumes(line,
                      "kept " + Counted(static_cast<std::int64_t>(summary.keptArchives.size()), "archive", "archives") +
                          " as catalogued (not read without --archives)",
                      summary.keptArchives);
    if (!summary.sameDiscAs.empty())
        line += "; the same disc, by its UUID, as the image " + ShownName(summary.sameDiscAs, ShownFor::terminal);
    return line;
}

std::string RemovedVolumeLine(const CataloguedVolume& volume)
{
    return "removed 1 volume: " + ShownName(volume.name, ShownFor::terminal) + ", " +
           Counted(volume.files, "file", "files") + ", " + Counted(volume.objects, "object", "objects");
}

bool IsCatalogueFailure(const std::exception& failure)
{
    // Casting pointers gives null on a mismatch instead of throwing, and also accepts types
    // derived from these three.
    return dynamic_cast<const CatalogueError*>(&failure) || dynamic_cast<const CatalogueDamage*>(&failure) ||
           dynamic_cast<const DatabaseError*>(&failure);
}

std::string CatalogueFailureLine(const std::string& path, const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const DatabaseError*>(&failure))
        return DescribeDatabaseError(path, *error);
    if (dynamic_cast<const CatalogueDamage*>(&failure))
        return ShownName(path, ShownFor::terminal) + ": the catalogue is damaged (" + failure.what() +
               "); see `krz catalogue check`";
    // A CatalogueError ends up here and keeps its own words, without the path put before them; so
    // does any other exception.
    return failure.what();
}

std::string NotAddedLine(const std::exception& failure)
{
    return ShownName(failure.what(), ShownFor::terminal) + "; nothing was added";
}
