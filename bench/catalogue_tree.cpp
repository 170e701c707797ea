/*
 * Writes a large library of .KRZ files whose contents repeat, and has the krz program catalogue
 * it. SetBytes makes the contents of one numbered set, Tree spreads the sets over the discs by a
 * fixed formula, and Objects counts by that formula without reading the disk. Each path is worked
 * out on the first call and kept for the life of the process.
 */
#include "catalogue_tree.h"

#include "bench_trees.h"
#include "process_benchmark.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace catalogue_tree {
namespace {

// Object names as sample libraries have them: an instrument, a variant, a number.
std::string ObjectName(unsigned k)
{
    static constexpr std::array kInstruments = {
        "Grand Piano", "E.Piano",  "Strings",  "Violin",  "Viola",   "Cello",   "Contrabass", "Flute",  "Oboe",
        "Clarinet",    "Bassoon",  "Horn",     "Trumpet", "Trombone", "Tuba",   "Choir",      "Organ",  "Harp",
        "Marimba",     "Vibes",    "Kick",     "Snare",   "HiHat",   "Crash",   "Ride",       "Tom",    "Conga",
        "Bass",        "Fretless", "Guitar",   "Nylon Gtr", "Synth",  "Pad",     "Lead",       "Brass",  "Sax"};
    static constexpr std::array kVariants = {"", " Soft", " Hard", " Loop", " Long", " Short", " Stereo", " Mono",
                                             " Wet", " Dry", " Pizz", " Arco", " Mute", " Open", " Roll", " Hit"};
    // With 36 instruments and 16 variants, k = 100 picks instrument 28, variant 2 and number 3:
    // "Fretless Hard 3".
    const unsigned instrument = k % kInstruments.size();
    const unsigned variant = (k / kInstruments.size()) % kVariants.size();
    return std::string(kInstruments[instrument]) + kVariants[variant] + " " + std::to_string(k % 97);
}

// Set `s`: 4 to 6 objects (a program, a keymap, samples).
fixture::Bytes SetBytes(unsigned s)
{
    std::vector<fixture::Object> objects;
    const unsigned count = 4 + s % 3;
    for (unsigned i = 0; i < count; ++i) {
        // A number below 1,000 fits in the low ten bits, which are zero in all three types, so the
        // OR leaves the type intact: set 5 begins 0x9005, 0x9406, 0x9807.
        const std::uint16_t type = i == 0 ? 0x9000 : i == 1 ? 0x9400 : 0x9800;
        objects.push_back({static_cast<std::uint16_t>(type | ((s + i) % 1000)), static_cast<std::int16_t>(40 + i * 8),
                           ObjectName(s * 7 + i * 7919)});
    }
    return fixture::KrzBytes(fixture::Layout::single_block, objects, 512);
}

} // namespace

const fs::path& Scratch()
{
    static const fs::path dir = [] {
        const fs::path dir = bench_trees::Home() / "catalogue";
        fs::create_directories(dir);
        return dir;
    }();
    return dir;
}

// Five discs, each with 40 banks of 100 folders of ten files; made under a
// name of its own and renamed into place, so that one left half made by an
// interrupted run is made again.
const std::string& Tree()
{
    static const std::string root = [] {
        const fs::path done = Scratch() / "library";
        if (fs::exists(done))
            return done.string();
        const fs::path root = Scratch() / "library.new";
        fs::remove_all(root);
        std::vector<fixture::Bytes> sets;
        for (unsigned s = 0; s < kSets; ++s)
            sets.push_back(SetBytes(s));
        for (int f = 0; f < kFiles; ++f) {
            const int disc = f / kSets, inDisc = f % kSets;
            const fs::path dir = root / ("disc" + std::to_string(disc)) / ("bank" + std::to_string(inDisc / 1000)) /
                                 ("dir" + std::to_string(inDisc / 10));
            // Files come in order, so the first of each ten makes the folder for the rest.
            if (inDisc % 10 == 0)
                fs::create_directories(dir);
            // 7 shares no factor with 40,000, so each disc holds every set exactly once. File
            // 123,456 is number 3,456 on disc 3 and gets set 24,195.
            const fixture::Bytes& bytes = sets[(inDisc * 7 + disc) % kSets];
            const int fd = ::open((dir / ("FILE" + std::to_string(inDisc % 10) + ".KRZ")).c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
            [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
        // Set before the rename, so that a tree found under its final name already has its times.
        bench_trees::SetDirectoryTimes(root, bench_trees::kHourOld);
        fs::rename(root, done);
        return done.string();
    }();
    return root;
}

std::int64_t Objects()
{
    std::int64_t objects = 0;
    // Must match the choice of set in Tree and the count in SetBytes; it comes to 199,999 objects
    // a disc, 999,995 in all.
    for (int f = 0; f < kFiles; ++f)
        objects += 4 + ((f % kSets) * 7 + f / kSets) % kSets % 3;
    return objects;
}

const std::string& Catalogue(const std::string& krz)
{
    static const std::string db = [&] {
        const std::string db = (Scratch() / "catalogue.sqlite").string();
        // Tree() runs only when the catalogue is absent, so one found here does not cause the tree
        // to be made. Later calls ignore `krz`.
        if (!fs::exists(db))
            RunProcess({krz, "catalogue", "add", "--db", db, Tree()}); // put in place once made
        return db;
    }();
    return db;
}

} // namespace catalogue_tree
