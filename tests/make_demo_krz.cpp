// Writes a small demo .KRZ file: a program, its keymap, two samples and an effect.
#include "krz_fixture.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_demo_krz FILE\n";
        return 2;
    }
    const std::vector<fixture::Object> objects = {
        {0x9001, 120, "Grand Piano"}, {0x9401, 300, "Piano Map"}, {0x9801, 96, "Piano C4"},
        {0x9802, 96, "Piano C5"},     {0x7130, 64, "Concert Hall"},
    };
    try {
        fixture::WriteFile(argv[1], fixture::KrzBytes(fixture::Layout::single_block, objects, 150000));
    } catch (const std::exception& e) {
        std::cerr << "make_demo_krz: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
