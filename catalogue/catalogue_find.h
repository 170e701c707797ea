#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Database;

struct FindQuery {
    std::string text;                  // UTF-8; letter case is ignored
    std::string type;                  // only objects of this type (case ignored); empty for any, and for files too
    std::vector<std::int64_t> volumes; // only these; empty for all
};

// One object whose name holds the text, or one file whose name does; the
// texts are valid while it is handed over.
struct FoundItem {
    std::string_view volume; // the volume's name
    std::string_view path;   // the file's path inside the volume, its bytes
    bool object = false;     // else the file itself matched
    int number = 0;
    std::string_view type;
    std::string_view name;   // UTF-8
};

// Every match, by volume, path and place in the file (a file before its objects).
void FindInCatalogue(Database& db, const FindQuery& query, const std::function<void(const FoundItem&)>& found);
