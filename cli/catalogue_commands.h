#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// The catalogue's commands of krz: `krz catalogue add | list | remove | check | rebuild`,
// `krz find` and `krz dupes`, registered on krz's command line and run
// when one of them was chosen.
class CatalogueCommands {
public:
    explicit CatalogueCommands(CLI::App& app);
    bool Chosen() const;
    // Runs the chosen command; returns the exit status (0, or 1 when
    // something could not be read or the catalogue failed).
    int Run(std::ostream& err);

private:
    int RunAdd(std::ostream& err);
    int RunList(std::ostream& err);
    int RunRemove(std::ostream& err);
    int RunCheck(std::ostream& err);
    int RunRebuild(std::ostream& err);
    std::string CataloguePath() const;
    int RunFind(std::ostream& err);
    int RunDupes(std::ostream& err);

    CLI::App* add_ = nullptr;
    CLI::App* list_ = nullptr;
    CLI::App* remove_ = nullptr;
    CLI::App* check_ = nullptr;
    CLI::App* rebuild_ = nullptr;
    CLI::App* find_ = nullptr;
    CLI::App* dupes_ = nullptr;

    std::string db_;
    bool archives_ = false;
    bool json_ = false;
    bool names_ = false;
    std::vector<std::string> roots_;
    std::string volume_;
    std::string type_;
    std::string text_;
    std::int64_t minSize_ = 0;
};
