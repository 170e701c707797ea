// Writes the fuzzer's seed corpus: both layouts, every kind of damage, and a
// last header that reaches past the object area.
#include "krz_fixture.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: write_seeds DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    using namespace fixture;
    const auto objects = ThreeObjects();
    WriteFile((dir / "single_block").string(), KrzBytes(Layout::single_block, objects, 64));
    WriteFile((dir / "block_per_object").string(), KrzBytes(Layout::block_per_object, objects, 64));
    WriteFile((dir / "empty_area").string(), KrzBytes(Layout::block_per_object, {}));
    for (const Damage damage : kAllDamage)
        WriteFile((dir / DamageName(damage)).string(), DamagedBytes(damage));
    WriteFile((dir / "last_header_past_area_end").string(), LastHeaderPastAreaEnd(0x0100));
    return 0;
}
